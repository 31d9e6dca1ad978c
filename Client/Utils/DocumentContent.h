// A task document's content in its blob: a Vsa archive with the single entry
// "content". Embedded documents are plain files here: storing a document
// stores its file, opening one extracts the file for its own program.
//
// Extraction reads only the entry "content", within limits, and writes it
// only into a private temporary folder: a document's file name is reduced
// to a safe base name and created there anew (never through a link, never
// over a file that is already there), and removed again when the
// extraction fails.
#pragma once

#include <string>
#include <string_view>

#include "PrivateTempFolder.h"
#include "Storage/_vsafile.h"

namespace Vexil::Streams {
class SizedStream;
}
namespace Vexil::Odb {
class OdbBlob;
}
class TaskDocument;

namespace DocumentContent {

inline constexpr const char* kContentEntry = "content";

// A content archive holds the one entry "content": a user's file, at most
// what the archive stores of a file (2 GiB - 1). Blobs come from other
// users, so nothing beyond that is unpacked.
inline constexpr Vexil::Storage::VsaLimits kContentLimits{0x7FFFFFFFu, 0x7FFFFFFFu, 1};

// Writes a new archive into the blob (the old content goes) holding the file
// as entry "content". Archive and blob errors pass to the caller.
void storeFileContent(Vexil::Streams::SizedStream& blob, const std::string& path);
void storeFileContent(Vexil::Odb::OdbBlob* blob, const std::string& path);

// Extracts the blob's entry "content" into the folder as the file "content"
// and answers its path. Throws Vexil::Storage::VsaFileError for a damaged
// archive or one beyond the limits, Vexil::Exceptions::VexilLibException
// when the archive holds no entry "content" or the file cannot be made.
std::string extractContent(Vexil::Streams::SizedStream& blob, const std::string& folder,
                           const Vexil::Storage::VsaLimits& limits = kContentLimits);

// Copies the content to the target path (replacing that file); the
// temporary copy is gone afterwards.
void extractContentToFile(Vexil::Streams::SizedStream& blob, const std::string& target,
                          const Vexil::Storage::VsaLimits& limits = kContentLimits);
void extractContentToFile(Vexil::Odb::OdbBlob* blob, const std::string& target);

// A document's file, extracted for the program that opens it; the folder and
// the file go with the object.
struct DocumentFile {
  PrivateTempFolder folder;
  std::string path;
};

// The content under fileName's safe base name ("content" when fileName is
// empty) in a private folder of its own.
DocumentFile extractDocumentFile(Vexil::Streams::SizedStream& blob, std::string_view fileName,
                                 const Vexil::Storage::VsaLimits& limits = kContentLimits);
// The same in a folder the caller owns: the name is created anew there and
// a file or link of that name already present is refused.
std::string extractDocumentFileInto(Vexil::Streams::SizedStream& blob, const std::string& folder,
                                    std::string_view fileName,
                                    const Vexil::Storage::VsaLimits& limits = kContentLimits);
// A file document under its file name, any other under "content".
DocumentFile loadDocumentContent(TaskDocument& document);

// The last component of a file name (after '/' or '\'), without control
// characters; "content" for an empty name, "." or "..".
std::string safeBaseName(std::string_view fileName);

}  // namespace DocumentContent
