// The table of file signatures that the key guess recognises: each implies a
// key from one byte of the encoded prefix and is then checked on the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace decoding {

// Checks what a signature's bytes alone cannot: header fields that must hold
// for a real file. Gets the whole decoded prefix.
using SignatureCheck = bool (*)(std::span<const std::uint8_t> decoded);

struct FileSignature {
  std::size_t offset;      // where bytes start in the file
  std::string_view bytes;  // the magic itself, at least one byte
  std::string_view what;   // what a match decodes to, for the user
  SignatureCheck check;    // null when bytes alone suffice (four or more)
};

// All signatures, more specific ones before the general ones they refine.
// Every entry with fewer than four bytes has a check.
std::span<const FileSignature> FileSignatures();

// True when count bytes starting at offset at lie within size bytes. Offsets
// read from the data can be near the top of size_t, where at + count wraps
// (on a 32-bit build a 32-bit field alone gets there), so the sum is never formed.
constexpr bool HoldsAt(std::size_t size, std::size_t at, std::size_t count) {
  return at <= size && count <= size - at;
}

}  // namespace decoding
