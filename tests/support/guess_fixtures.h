// Small but well-formed files of common formats, built here rather than taken
// from elsewhere, for checking the key guess. Binary payloads that would be
// compressed in a real file are pseudo-random bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

struct GuessFixture {
  std::string name;   // also the fixture's file name
  std::string bytes;  // the plain (unencoded) file
  std::string what;   // a word the guess's description must contain
};

namespace fixturebytes {

inline std::string Le16(std::uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
inline std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
inline std::string Be16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
inline std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
inline std::string Zeros(std::size_t n) { return std::string(n, '\0'); }
inline std::string PadTo(std::string s, std::size_t size) {
  s.resize(size, '\0');
  return s;
}

inline const std::string& EnglishText() {
  static const std::string text =
      "The decoder reads a file in blocks and writes the result beside it. Each byte is\n"
      "combined with the key, so the same command restores the original. When the key is\n"
      "not known, the first few kilobytes usually tell it: most formats begin with a fixed\n"
      "signature, text is made of letters and spaces, and programs hold many zero bytes.\n"
      "This paragraph is long enough for the statistics to settle, and it has the usual\n"
      "mix of short and long words, punctuation, digits such as 1024 and 4096, and lines\n"
      "that end where a person would end them. Nothing in it is unusual on purpose.\n";
  return text;
}

// An ELF program's first 4 KiB: header, program headers, then code-like bytes
// with the zeros and small numbers such files are made of.
inline std::string ElfExecutable() {
  std::string s = "\x7F" "ELF";
  s += std::string("\x02\x01\x01\x00", 4) + Zeros(8);
  s += Le16(2) + Le16(0x3E) + Le32(1) + Le32(0x401000) + Le32(0) + Le32(64) + Le32(0) + Le32(0x3000) + Le32(0);
  s += Le32(0) + Le16(64) + Le16(56) + Le16(6) + Le16(64) + Le16(20) + Le16(19);
  for (std::uint32_t i = 0; i < 6; ++i)
    s += Le32(i % 3 + 1) + Le32(4 + i % 2) + Le32(i * 0x1000) + Le32(0) + Le32(0x400000 + i * 0x1000) + Le32(0) +
         Le32(0x400000 + i * 0x1000) + Le32(0) + Le32(0x200 + i * 16) + Le32(0) + Le32(0x200 + i * 16) + Le32(0) +
         Le32(0x1000) + Le32(0);
  std::string code = RandomBytes(4096, 7);
  for (std::size_t i = 0; i < code.size(); ++i)
    if (i % 3 != 0) code[i] = static_cast<char>(static_cast<unsigned char>(code[i]) % 16 == 0 ? code[i] : 0);
  return PadTo(s + Zeros(600) + code, 4096);
}

inline std::vector<GuessFixture> GuessFixtures() {
  std::vector<GuessFixture> f;
  f.push_back({"image.png",
               "\x89PNG\r\n\x1A\n" + Be32(13) + "IHDR" + Be32(640) + Be32(480) + std::string("\x08\x02\0\0\0", 5) +
                   Be32(0x1234ABCD) + Be32(3000) + "IDAT" + RandomBytes(3000, 1),
               "PNG"});
  f.push_back({"photo.jpg",
               std::string("\xFF\xD8\xFF\xE0", 4) + Be16(16) + std::string("JFIF\0\x01\x01\0", 8) + Be16(72) +
                   Be16(72) + Zeros(2) + "\xFF\xDB" + Be16(67) + Zeros(1) + RandomBytes(64, 2) + RandomBytes(3000, 3),
               "JPEG"});
  f.push_back({"anim.gif", "GIF89a" + Le16(320) + Le16(200) + "\xF7" + Zeros(2) + RandomBytes(2000, 4), "GIF"});
  {
    std::string pixels;
    for (int i = 0; i < 3000; ++i) pixels += static_cast<char>((i * 7 / 3) & 0xFF);
    f.push_back({"picture.bmp",
                 "BM" + Le32(3054) + Le32(0) + Le32(54) + Le32(40) + Le32(40) + Le32(25) + Le16(1) + Le16(24) +
                     Le32(0) + Le32(3000) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0) + pixels,
                 "BMP"});
  }
  f.push_back({"archive.zip",
               "PK\x03\x04" + Le16(20) + Le16(0) + Le16(8) + Le32(0x5A7B1C00) + Le32(0xDEADBEEF) + Le32(1900) +
                   Le32(4000) + Le16(10) + Le16(0) + "readme.txt" + RandomBytes(1900, 5),
               "ZIP"});
  f.push_back({"notes.txt.gz",
               std::string("\x1F\x8B\x08\x08", 4) + Le32(1700000000) + std::string("\0\x03", 2) +
                   std::string("notes.txt\0", 10) + RandomBytes(2500, 6),
               "gzip"});
  f.push_back({"data.xz", std::string("\xFD" "7zXZ\0\0\x04\xE6\xD6\xB4\x46", 12) + RandomBytes(2000, 8), "xz"});
  f.push_back({"data.zst", std::string("\x28\xB5\x2F\xFD\x64\x00", 6) + RandomBytes(2000, 9), "Zstandard"});
  f.push_back({"data.bz2", "BZh9" + std::string("\x31\x41\x59\x26\x53\x59") + RandomBytes(2000, 10), "bzip2"});
  f.push_back({"program", ElfExecutable(), "ELF"});
  {
    std::string pe = "MZ" + Le16(0x90) + Le16(3) + Zeros(54);
    pe = PadTo(pe, 0x3C) + Le32(0x80);
    pe = PadTo(pe, 0x80) + std::string("PE\0\0", 4) + Le16(0x8664) + Le16(4) + Le32(0x65000000) + Zeros(8) +
         Le16(240) + Le16(0x22);
    pe = PadTo(pe, 0x188) + std::string(".text\0\0\0", 8) + Le32(0x1200) + Le32(0x1000);
    f.push_back({"tool.exe", PadTo(pe, 0x400) + RandomBytes(1500, 11), "PE"});
  }
  f.push_back({"paper.pdf",
               "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
               "2 0 obj\n<< /Length 1500 /Filter /FlateDecode >>\nstream\n" +
                   RandomBytes(1500, 12),
               "PDF"});
  f.push_back({"store.sqlite",
               PadTo("SQLite format 3" + Zeros(1) + Be16(4096) + std::string("\x01\x01\0\x40\x20\x20", 6) + Be32(1) +
                         Be32(2),
                     100) +
                   PadTo(std::string("\x0D\0\0\0\x01\x0F\xC0\0", 8), 3900),
               "SQLite"});
  {
    std::string tar = PadTo("hello.txt", 100) + "0000644" + Zeros(1) + "0001750" + Zeros(1) + "0001750" + Zeros(1) +
                      "00000001000" + Zeros(1) + "14500000000" + Zeros(1) + "        0";
    tar = PadTo(tar, 257) + std::string("ustar\0" "00", 8) + "user";
    f.push_back({"bundle.tar", PadTo(tar, 512) + EnglishText() + Zeros(1024), "tar"});
  }
  {
    std::string samples;
    for (int i = 0; i < 1500; ++i) samples += Le16(static_cast<std::uint32_t>((i * 37) % 2000 - 1000) & 0xFFFF);
    f.push_back({"sound.wav",
                 "RIFF" + Le32(36 + 3000) + "WAVEfmt " + Le32(16) + Le16(1) + Le16(1) + Le32(22050) + Le32(44100) +
                     Le16(2) + Le16(16) + "data" + Le32(3000) + samples,
                 "WAV"});
  }
  {
    std::string font = std::string("\0\x01\0\0", 4) + Be16(10) + Be16(128) + Be16(3) + Be16(32);
    for (const char* tag : {"OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post"})
      font += std::string(tag, 4) + Be32(0x1234) + Be32(static_cast<std::uint32_t>(font.size()) * 16) + Be32(96);
    // Outlines: small big-endian numbers, so mostly zero high bytes.
    std::string glyphs;
    for (std::uint32_t i = 0; i < 700; ++i) glyphs += Be16((i * 37) % 500) + Be16(i % 7 == 0 ? 0x0040 : i % 3);
    f.push_back({"face.ttf", font + glyphs, "TrueType"});
  }
  {
    const std::string header =
        "%!PS-AdobeFont-1.0: TestSans 001.000\n%%Title: TestSans\n%%CreationDate: today\n"
        "11 dict begin\n/FontInfo 7 dict dup begin\n/version (001.000) readonly def\n"
        "/FullName (Test Sans) readonly def\n/FamilyName (Test Sans) readonly def\nend readonly def\n"
        "/FontName /TestSans def\n/PaintType 0 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
        "/Encoding StandardEncoding def\n/FontBBox {-100 -200 1000 900} readonly def\ncurrentdict end\n"
        "currentfile eexec\n";
    f.push_back({"face.pfb", std::string("\x80\x01", 2) + Le32(static_cast<std::uint32_t>(header.size())) + header +
                                 std::string("\x80\x02", 2) + Le32(2000) + RandomBytes(2000, 15),
                 "Type 1"});
  }
  {
    std::string mo = std::string("\xDE\x12\x04\x95", 4) + Le32(0) + Le32(3) + Le32(28) + Le32(52) + Le32(0) +
                     Le32(76) + Le32(0) + Le32(76) + Le32(6) + Le32(77) + Le32(5) + Le32(83) + Le32(0) + Le32(84) +
                     Le32(7) + Le32(92) + Le32(6) + Le32(99);
    f.push_back({"messages.mo", mo + std::string("\0Hello\0Open\0\0Hallo\0Öffnen\0", 27), "gettext"});
  }
  f.push_back({"clip.mp4",
               Be32(24) + "ftypisom" + Be32(512) + "isomiso2" + Be32(2508) + "mdat" + RandomBytes(2500, 14), "MP4"});
  {
    std::string utf16 = "\xFF\xFE";
    for (const char c : EnglishText()) utf16 += std::string{c, '\0'};
    f.push_back({"unicode.txt", utf16, "UTF-16"});
  }
  f.push_back({"readme.txt", EnglishText(), "text"});
  f.push_back({"lettre.txt",
               "Le décodeur lit le fichier par blocs et écrit le résultat à côté. Chaque octet est\n"
               "combiné avec la clé ; la même commande rétablit l'original. Quand on ne connaît pas\n"
               "la clé, les premiers kilo-octets suffisent souvent à la retrouver : la plupart des\n"
               "formats commencent par une signature fixe, et un texte est fait de lettres et\n"
               "d'espaces. Ce paragraphe est assez long pour que les fréquences se stabilisent.\n",
               "UTF-8"});
  f.push_back({"main.c",
               "#include <stdio.h>\n\n/* Prints the arguments, one a line. */\nint main(int argc, char **argv) {\n"
               "  for (int i = 1; i < argc; ++i) {\n    if (argv[i][0] == '-') continue;\n"
               "    printf(\"%d: %s\\n\", i, argv[i]);\n  }\n  return 0;\n}\n",
               "text"});
  f.push_back({"config.json",
               "{\"name\": \"xordecode\", \"version\": \"2.0\", \"keys\": [\"5A\", \"A5\", \"FF\"], \"window\": "
               "{\"width\": 400, \"height\": 120, \"title\": \"decoder\"}, \"recent\": [\"/home/user/dump.bin\", "
               "\"/tmp/photo.jpg\"]}\n",
               "text"});
  f.push_back({"page.html",
               "<!DOCTYPE html>\n<html lang=\"en\">\n<head><title>Decoder</title></head>\n<body>\n<p>" +
                   EnglishText() + "</p>\n</body>\n</html>\n",
               "HTML"});
  {
    // Drawings are mostly numbers, which ordinary text has few of.
    std::string path = "<!-- drawn by hand -->\n<svg xmlns=\"http://www.w3.org/2000/svg\" height=\"384\" width=\"2719\">";
    // Appended piece by piece: GCC 12 warns (-Wrestrict, falsely) on a chain
    // of string + that begins with a literal, in the 32-bit build.
    for (int i = 0; i < 40; ++i) {
      path.append("<path d=\"M").append(std::to_string(1191 + i * 13));
      path.append(" 384h192a192 192 0 0 0 0-").append(std::to_string(384 - i));
      path.append("h-192a").append(std::to_string(128 + i)).append(" 128 0 1 1 0 256z\"/>");
    }
    f.push_back({"icon.svg", path + "</svg>\n", "text"});
  }
  f.push_back({"build.sh", "#!/bin/sh\nset -e\ncd \"$(dirname \"$0\")\"\ncmake -S . -B build\ncmake --build build\n",
               "script"});
  return f;
}

}  // namespace fixturebytes

using fixturebytes::GuessFixtures;

// The keys every fixture is encoded with: the identity, the case flip that
// turns spaces into NULs, all bits, and some in between.
inline const std::vector<unsigned char>& GuessFixtureKeys() {
  static const std::vector<unsigned char> keys = {0x00, 0x20, 0xFF, 0x5A, 0x80, 0x01, 0xA7};
  return keys;
}

}  // namespace testsupport
