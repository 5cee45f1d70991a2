/*
 * Writes each piece's bytes to a raw file beside path, runs srec_cat to place every file at its
 * piece's address in one Intel HEX file at path, and then removes the piece files.
 */
#include "srec_cat_fixture.hpp"

#include <chrono>

#include "qor_test/child_process.hpp"
#include "qor_test/files.hpp"

namespace qor::test {

bool writeIntelHex(const std::string& path, const std::vector<HexPiece>& pieces,
                   const std::vector<std::string>& outputOptions) {
  std::vector<std::string> arguments;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // The input names follow the pattern path.pieceN, and the same names are rebuilt after
    // srec_cat has run so the files can be removed.
    const std::string input = path + ".piece" + std::to_string(i);
    if (!writeFile(input, std::string(pieces[i].bytes.begin(), pieces[i].bytes.end()))) return false;
    // -binary takes the file as raw bytes and -offset shifts them to the piece's address.
    arguments.insert(arguments.end(), {input, "-binary", "-offset", std::to_string(pieces[i].address)});
  }
  // The caller's options come after -o path -intel, so they shape the output, as
  // -Output_Block_Size does in the tests.
  arguments.insert(arguments.end(), {"-o", path, "-intel"});
  arguments.insert(arguments.end(), outputOptions.begin(), outputOptions.end());
  ChildProcess srecCat("srec_cat", arguments);
  // Only an exit status of 0 within the 60-second wait counts as written.
  const bool written = srecCat.wait(std::chrono::seconds(60)) == 0;
  // The piece files are removed whether or not srec_cat succeeded.
  for (size_t i = 0; i < pieces.size(); ++i) removeFile(path + ".piece" + std::to_string(i));
  return written;
}

}  // namespace qor::test
