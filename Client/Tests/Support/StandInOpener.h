// The desktop's type database and opener as xdg-utils and a desktop entry
// give them, in folders of a test's own: xdg-mime calls every file
// text/plain and names as its program the entry written in "default-app"
// (none until a test writes it); the entry's program copies the file it is
// given to "opened.txt". The client finds them through PATH and the XDG
// data folders of its environment.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "ClientRun.h"

namespace ClientTest {

struct StandInOpener {
  explicit StandInOpener(const ClientHome& home)
      : bin(home.path("bin")), data(home.path("share")), opened(home.path("opened.txt")) {
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(data + "/applications");
    program(bin + "/xdg-mime", "#!/bin/sh\ncase \"$2\" in filetype) echo text/plain;; default) cat \"" +
                                   home.path("default-app") + "\" 2>/dev/null;; esac\n");
    program(bin + "/standin-open", "#!/bin/sh\ncp \"$1\" \"" + opened + "\"\n");
    ServerTest::writeFile(data + "/applications/standin.desktop",
                          "[Desktop Entry]\nType=Application\nName=Stand-in\nExec=" + bin + "/standin-open %f\n");
  }
  // The desktop's program for text files is the stand-in from now on.
  static void makeDefault(const ClientHome& home) {
    ServerTest::writeFile(home.path("default-app"), "standin.desktop\n");
  }
  // PATH with the stand-in's folder first.
  std::string path() const {
    const char* current = std::getenv("PATH");
    return bin + ":" + (current ? current : "/usr/bin:/bin");
  }

  std::string bin;
  std::string data;
  std::string opened;

private:
  static void program(const std::string& file, const std::string& text) {
    ServerTest::writeFile(file, text);
    ::chmod(file.c_str(), 0700);
  }
};

}  // namespace ClientTest
