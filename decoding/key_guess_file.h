// SPDX-License-Identifier: MIT
// The key guess for a file: reads its prefix through the file layer, so the
// command line and the windows share the same reading and error texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decoding/decode_file.h"
#include "rules/key_guess.h"

namespace decoding {

// Up to maxBytes from the start of sourcePath (empty optional: standard
// input); on failure reports "CreateFile error: " or "ReadFile error: " + the
// system's text, with the source's full path, and returns nothing.
std::optional<std::vector<std::uint8_t>> ReadPrefix(const std::optional<std::string>& sourcePath,
                                                    std::size_t maxBytes, const SystemErrorReporter& report,
                                                    SourceKind sourceKind = SourceKind::kRegularFile);

// GuessKey on the first kGuessPrefixSize bytes of sourcePath; nothing (after a
// report) when the source cannot be read.
std::optional<std::vector<KeyCandidate>> GuessKeyOfFile(const std::optional<std::string>& sourcePath,
                                                        const SystemErrorReporter& report,
                                                        SourceKind sourceKind = SourceKind::kRegularFile);

}  // namespace decoding
