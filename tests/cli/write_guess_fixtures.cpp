// SPDX-License-Identifier: MIT
// Writes the key-guess fixtures, each encoded with each fixture key, plus
// random data, into a folder: the common input on which the Windows build is
// compared with the Linux build.
// Usage: write_guess_fixtures FOLDER
#include <filesystem>
#include <iostream>

#include "rules/key_guess.h"
#include "support/guess_fixtures.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_guess_fixtures FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (const auto& f : testsupport::GuessFixtures())
    for (const unsigned char key : testsupport::GuessFixtureKeys())
      testsupport::WriteBytes(folder / (f.name + "." + decoding::KeyText(key)), testsupport::Xored(f.bytes, key));
  for (const unsigned size : {0u, 10u, 100u, 5000u})
    testsupport::WriteBytes(folder / ("random-" + std::to_string(size)), testsupport::RandomBytes(size, size + 1));
  return 0;
}
