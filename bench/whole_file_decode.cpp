// SPDX-License-Identifier: MIT
// The whole-file design: read the entire source into memory with one call,
// transform it, write it with one call. Memory use equals the file size.
// Usage: whole_file_decode KEYBYTE_HEX SOURCE OUTPUT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "rules/key_rules.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s KEY SOURCE OUTPUT\n", argv[0]);
    return 2;
  }
  const auto key = static_cast<std::uint8_t>(decoding::ParseKeyText(argv[1]) & 0xFF);
  int in = ::open(argv[2], O_RDONLY);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0) return 1;
  const auto size = static_cast<std::size_t>(st.st_size);
  auto buffer = std::make_unique<std::uint8_t[]>(size);  // zero-filled, as the original allocates
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::read(in, buffer.get() + done, size - done);
    if (n <= 0) return 1;
    done += static_cast<std::size_t>(n);
  }
  ::close(in);
  decoding::XorBytes({buffer.get(), size}, key);
  int out = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return 1;
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::write(out, buffer.get() + done, size - done);
    if (n <= 0) return 1;
    done += static_cast<std::size_t>(n);
  }
  return ::close(out) == 0 ? 0 : 1;
}
