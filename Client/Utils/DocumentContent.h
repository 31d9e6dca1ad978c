// A task document's content in its blob: a Vsa archive with the single entry
// "content". Embedded documents are plain files here: storing a document
// stores its file, opening one extracts the file for its own program.
//
// Extraction only ever writes into a private temporary folder: the archive's
// names are checked before anything is written (none absolute, none with
// ".."), the extracted "content" must be a plain file, and a document's file
// name is reduced to a safe base name and created there anew (never through
// a link, never over a file that is already there).
#pragma once

#include <string>
#include <string_view>

#include "PrivateTempFolder.h"

namespace Vexil::Streams {
class SizedStream;
}
namespace Vexil::Odb {
class OdbBlob;
}
class TaskDocument;

namespace DocumentContent {

inline constexpr const char* kContentEntry = "content";

// Writes a new archive into the blob (the old content goes) holding the file
// as entry "content". Archive and blob errors pass to the caller.
void storeFileContent(Vexil::Streams::SizedStream& blob, const std::string& path);
void storeFileContent(Vexil::Odb::OdbBlob* blob, const std::string& path);

// Extracts the blob's archive into the folder and answers the path of its
// "content" file. Throws Vexil::Storage::VsaFileError for an archive whose
// names leave the folder, Vexil::Exceptions::VexilLibException when the
// archive holds no plain file "content".
std::string extractContent(Vexil::Streams::SizedStream& blob, const std::string& folder);

// Copies the content to the target path (replacing that file); the
// temporary copy is gone afterwards.
void extractContentToFile(Vexil::Streams::SizedStream& blob, const std::string& target);
void extractContentToFile(Vexil::Odb::OdbBlob* blob, const std::string& target);

// A document's file, extracted for the program that opens it; the folder and
// the file go with the object.
struct DocumentFile {
  PrivateTempFolder folder;
  std::string path;
};

// The content under fileName's safe base name ("content" when fileName is
// empty) in a private folder of its own.
DocumentFile extractDocumentFile(Vexil::Streams::SizedStream& blob, std::string_view fileName);
// The same in a folder the caller owns: the name is created anew there and
// a file or link of that name already present is refused.
std::string extractDocumentFileInto(Vexil::Streams::SizedStream& blob, const std::string& folder,
                                    std::string_view fileName);
// A file document under its file name, any other under "content".
DocumentFile loadDocumentContent(TaskDocument& document);

// The last component of a file name (after '/' or '\'), without control
// characters; "content" for an empty name, "." or "..".
std::string safeBaseName(std::string_view fileName);

}  // namespace DocumentContent
