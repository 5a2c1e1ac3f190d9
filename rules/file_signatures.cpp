#include "rules/file_signatures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "rules/text_rule.h"

namespace decoding {

namespace {

using Bytes = std::span<const std::uint8_t>;
using namespace std::string_view_literals;

std::optional<std::uint32_t> Le16(Bytes d, std::size_t at) {
  if (!HoldsAt(d.size(), at, 2)) return std::nullopt;
  return d[at] | d[at + 1] << 8;
}
std::optional<std::uint32_t> Be16(Bytes d, std::size_t at) {
  if (!HoldsAt(d.size(), at, 2)) return std::nullopt;
  return d[at] << 8 | d[at + 1];
}
std::optional<std::uint32_t> Le32(Bytes d, std::size_t at) {
  if (!HoldsAt(d.size(), at, 4)) return std::nullopt;
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}
std::optional<std::uint32_t> Be32(Bytes d, std::size_t at) {
  if (!HoldsAt(d.size(), at, 4)) return std::nullopt;
  return static_cast<std::uint32_t>(d[at]) << 24 | static_cast<std::uint32_t>(d[at + 1]) << 16 |
         static_cast<std::uint32_t>(d[at + 2]) << 8 | static_cast<std::uint32_t>(d[at + 3]);
}
bool HasAt(Bytes d, std::size_t at, std::string_view magic) {
  if (!HoldsAt(d.size(), at, magic.size())) return false;
  for (std::size_t i = 0; i < magic.size(); ++i)
    if (d[at + i] != static_cast<std::uint8_t>(magic[i])) return false;
  return true;
}
bool InRange(std::optional<std::uint32_t> v, std::uint32_t low, std::uint32_t high) {
  return v && *v >= low && *v <= high;
}

// The checks, one per format that needs more than its magic bytes.

bool JpegFirstSegment(Bytes d) {
  // The first marker is APPn, a table, a frame or a comment; its length counts itself.
  if (d.size() < 6) return false;
  const std::uint8_t m = d[3];
  const bool marker = (m >= 0xE0 && m <= 0xEF) || m == 0xDB || m == 0xC4 || m == 0xFE || (m >= 0xC0 && m <= 0xC3);
  return marker && InRange(Be16(d, 4), 2, 0xFFFF);
}

bool BmpHeader(Bytes d) {
  // Reserved words zero, pixel offset within the first 64 KiB, a known DIB header size.
  const auto reserved = Le32(d, 6);
  const auto dib = Le32(d, 14);
  return reserved == 0u && InRange(Le32(d, 10), 26, 0xFFFF) &&
         (dib == 12u || dib == 40u || dib == 52u || dib == 56u || dib == 64u || dib == 108u || dib == 124u);
}

bool IconDirectory(Bytes d) {
  // One to 255 images; the first entry's reserved byte is zero.
  return InRange(Le16(d, 4), 1, 255) && d.size() > 9 && d[9] == 0 && InRange(Le32(d, 18), 6, 0xFFFFF);
}

bool TiffOffsetLe(Bytes d) { return InRange(Le32(d, 4), 8, 0x7FFFFFFF); }
bool TiffOffsetBe(Bytes d) { return InRange(Be32(d, 4), 8, 0x7FFFFFFF); }

bool RiffAtStart(Bytes d) { return HasAt(d, 0, "RIFF") && InRange(Le32(d, 4), 4, 0xFFFFFFFF); }
bool FormAtStart(Bytes d) { return HasAt(d, 0, "FORM"); }

bool ZipLocalHeader(Bytes d) {
  // "Version needed" is a small number, e.g. 10, 20 or 45.
  return InRange(Le16(d, 4), 10, 63);
}

bool ZipEmptyArchive(Bytes d) { return Le32(d, 4) == 0u; }

bool GzipHeader(Bytes d) {
  // Reserved flag bits clear, a known extra-flags value and operating system.
  if (d.size() < 10) return false;
  return (d[3] & 0xE0) == 0 && (d[8] == 0 || d[8] == 2 || d[8] == 4) && (d[9] <= 13 || d[9] == 255);
}

bool Bzip2Block(Bytes d) {
  // Block size digit, then the magic of the first block or of the end of stream.
  return d.size() > 3 && d[3] >= '1' && d[3] <= '9' &&
         (HasAt(d, 4, "\x31\x41\x59\x26\x53\x59"sv) || HasAt(d, 4, "\x17\x72\x45\x38\x50\x90"sv));
}

bool ElfIdent(Bytes d) {
  // Byte order 1 or 2, identification version 1.
  return d.size() > 6 && (d[5] == 1 || d[5] == 2) && d[6] == 1;
}

bool PeHeader(Bytes d) {
  // MZ points at "PE\0\0"; the header must lie in the prefix to be seen.
  const auto at = Le32(d, 0x3C);
  return at && *at >= 0x40 && HasAt(d, *at, "PE\0\0"sv);
}

bool JavaClassVersion(Bytes d) { return InRange(Be16(d, 6), 45, 100); }
bool FatMachOCount(Bytes d) { return InRange(Be32(d, 4), 1, 30); }

bool FontTableCount(Bytes d) {
  // searchRange is 16 times the largest power of two not above numTables.
  const auto tables = Be16(d, 4);
  const auto searchRange = Be16(d, 6);
  if (!InRange(tables, 1, 200) || !searchRange) return false;
  std::uint32_t power = 1;
  while (power * 2 <= *tables) power *= 2;
  return *searchRange == power * 16;
}

bool PfbSegment(Bytes d) { return d.size() > 2 && d[0] == 0x80 && d[1] == 0x01; }

bool FontCollectionVersion(Bytes d) { return Be32(d, 4) == 0x00010000u || Be32(d, 4) == 0x00020000u; }

bool FlacStreamInfo(Bytes d) {
  // The first metadata block is STREAMINFO (type 0, maybe the last block), 34 bytes long.
  return d.size() >= 8 && (d[4] & 0x7F) == 0 && d[5] == 0 && d[6] == 0 && d[7] == 34;
}

bool Id3Header(Bytes d) {
  // Version 2.2 to 2.4, revision 0, undefined flags clear, a sync-safe size.
  if (d.size() < 10) return false;
  return d[3] >= 2 && d[3] <= 4 && d[4] == 0 && (d[5] & 0x0F) == 0 && ((d[6] | d[7] | d[8] | d[9]) & 0x80) == 0;
}

bool FtypBox(Bytes d) {
  // The box size is a multiple of four; the brand is printable.
  const auto size = Be32(d, 0);
  if (!InRange(size, 12, 0xFFFF) || *size % 4 != 0 || d.size() < 12) return false;
  for (std::size_t i = 8; i < 12; ++i)
    if (d[i] < 0x20 || d[i] > 0x7E) return false;
  return true;
}

bool MoRevisionLe(Bytes d) { return InRange(Le32(d, 4), 0, 1) && InRange(Le32(d, 8), 0, 0xFFFFFF); }
bool MoRevisionBe(Bytes d) { return InRange(Be32(d, 4), 0, 1) && InRange(Be32(d, 8), 0, 0xFFFFFF); }

bool PycHeader(Bytes d) {
  // Python 3 magic numbers run from 3000 up; the flags word is 0 to 3.
  return InRange(Le16(d, 0), 3000, 3999) && InRange(Le32(d, 4), 0, 3);
}

bool TextAfterMark(Bytes d) { return d.size() >= 4 && LooksLikeText(d.subspan(3)) && IsValidUtf8(d.subspan(3)); }
bool TextAfterShebang(Bytes d) { return LooksLikeText(d); }

// UTF-16 text: code units that are not controls, most of them in a handful of
// 256-character blocks (one script), with word or line separators as any
// language has them (spaces, line ends, the CJK comma and full stop), and with
// varied low bytes. The last tells the byte order: FF FE under one key is
// FE FF under the key ^ 01, and that reading turns text of one block into
// units whose low byte is nearly always the same.
bool Utf16Text(Bytes d, bool littleEndian) {
  const std::size_t units = d.size() < 2 ? 0 : (d.size() - 2) / 2;
  if (units < 8) return false;
  std::array<std::uint32_t, 256> blocks{};
  std::array<std::uint32_t, 256> lows{};
  std::size_t bad = 0;
  std::size_t separators = 0;
  for (std::size_t i = 0; i < units; ++i) {
    const std::size_t at = 2 + 2 * i;
    const std::uint32_t u = littleEndian ? *Le16(d, at) : *Be16(d, at);
    if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || (u >= 0x7F && u < 0xA0) || u == 0xFFFE || u == 0xFFFF)
      ++bad;
    if (u == ' ' || u == '\n' || u == '\t' || u == 0x3000 || u == 0x3001 || u == 0x3002 || u == 0xFF0C) ++separators;
    ++blocks[u >> 8];
    ++lows[u & 0xFF];
  }
  if (*std::max_element(lows.begin(), lows.end()) * 2 > units) return false;
  std::array<std::uint32_t, 256> sorted = blocks;
  std::partial_sort(sorted.begin(), sorted.begin() + 8, sorted.end(), std::greater<>());
  std::size_t top = 0;
  for (int i = 0; i < 8; ++i) top += sorted[static_cast<std::size_t>(i)];
  return bad * 100 <= units && top * 2 >= units && separators * 50 >= units;
}
bool Utf16LeText(Bytes d) { return Utf16Text(d, true); }
bool Utf16BeText(Bytes d) { return Utf16Text(d, false); }

bool GitPackVersion(Bytes d) { return InRange(Be32(d, 4), 2, 3); }
bool PcapVersionLe(Bytes d) { return Le16(d, 4) == 2u && Le16(d, 6) == 4u; }
bool PcapVersionBe(Bytes d) { return Be16(d, 4) == 2u && Be16(d, 6) == 4u; }

// Magic bytes as each format writes them. Where one key byte
// makes two rows match (RIFF and WAVE, CAFEBABE), the first one wins.
constexpr FileSignature kSignatures[] = {
    // Images
    {0, "\x89PNG\r\n\x1A\n"sv, "PNG image", nullptr},
    {0, "\xFF\xD8\xFF"sv, "JPEG image", JpegFirstSegment},
    {0, "GIF87a"sv, "GIF image", nullptr},
    {0, "GIF89a"sv, "GIF image", nullptr},
    {0, "BM"sv, "BMP image", BmpHeader},
    {0, "\0\0\1\0"sv, "Windows icon (ICO)", IconDirectory},
    {0, "\0\0\2\0"sv, "Windows cursor (CUR)", IconDirectory},
    {0, "II*\0"sv, "TIFF image", TiffOffsetLe},
    {0, "MM\0*"sv, "TIFF image", TiffOffsetBe},
    {8, "WEBPVP8"sv, "WebP image", RiffAtStart},
    {0, "8BPS\0\1"sv, "Photoshop image", nullptr},
    {0, "gimp xcf "sv, "GIMP image", nullptr},
    {0, "icns"sv, "Apple icon image", nullptr},
    {0, "\0\0\0\x0CjP  \r\n"sv, "JPEG 2000 image", nullptr},
    // Documents
    {0, "%PDF-"sv, "PDF document", nullptr},
    {0, "%!PS"sv, "PostScript document", nullptr},
    {0, "{\\rtf"sv, "RTF document", nullptr},
    {0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "OLE compound file (.doc, .xls, .msi)", nullptr},
    // Archives and compressed data
    {0, "PK\3\4"sv, "ZIP archive (also JAR, APK, DOCX, ODT, EPUB)", ZipLocalHeader},
    {0, "PK\5\6"sv, "ZIP archive (empty)", ZipEmptyArchive},
    {0, "PK\7\x08PK\3\4"sv, "ZIP archive (spanned)", nullptr},
    {0, "\x1F\x8B\x08"sv, "gzip compressed data", GzipHeader},
    {0, "BZh"sv, "bzip2 compressed data", Bzip2Block},
    {0, "\xFD" "7zXZ\0"sv, "xz compressed data", nullptr},
    {0, "\x28\xB5\x2F\xFD"sv, "Zstandard compressed data", nullptr},
    {0, "\x04\x22\x4D\x18"sv, "LZ4 compressed data", nullptr},
    {0, "7z\xBC\xAF\x27\x1C"sv, "7-Zip archive", nullptr},
    {0, "Rar!\x1A\x07"sv, "RAR archive", nullptr},
    {257, "ustar"sv, "tar archive", nullptr},
    {0, "!<arch>\n"sv, "ar archive (.deb, .a)", nullptr},
    {0, "\xED\xAB\xEE\xDB"sv, "RPM package", nullptr},
    {0, "07070"sv, "cpio archive", nullptr},
    {0, "MSCF\0\0\0\0"sv, "Microsoft cabinet", nullptr},
    {0, "PACK"sv, "Git pack", GitPackVersion},
    // Executables and bytecode
    {0, "\x7F" "ELF\2"sv, "ELF 64-bit executable or library", ElfIdent},
    {0, "\x7F" "ELF\1"sv, "ELF 32-bit executable or library", ElfIdent},
    {0, "MZ"sv, "Windows PE executable or DLL", PeHeader},
    {0, "\xFE\xED\xFA\xCE"sv, "Mach-O executable", nullptr},
    {0, "\xFE\xED\xFA\xCF"sv, "Mach-O executable", nullptr},
    {0, "\xCE\xFA\xED\xFE"sv, "Mach-O executable", nullptr},
    {0, "\xCF\xFA\xED\xFE"sv, "Mach-O executable", nullptr},
    {0, "\xCA\xFE\xBA\xBE"sv, "Java class file", JavaClassVersion},
    {0, "\xCA\xFE\xBA\xBE"sv, "Mach-O universal binary", FatMachOCount},
    {0, "dex\n0"sv, "Android DEX bytecode", nullptr},
    {0, "\0asm\1\0\0\0"sv, "WebAssembly module", nullptr},
    {2, "\r\n"sv, "Python bytecode (.pyc)", PycHeader},
    // Fonts
    {0, "\0\1\0\0"sv, "TrueType font", FontTableCount},
    {0, "OTTO"sv, "OpenType font", FontTableCount},
    {0, "true"sv, "TrueType font", FontTableCount},
    {0, "ttcf"sv, "TrueType font collection", FontCollectionVersion},
    {6, "%!PS-AdobeFont"sv, "Type 1 font (PFB)", PfbSegment},
    {6, "%!FontType1"sv, "Type 1 font (PFB)", PfbSegment},
    {0, "wOFF"sv, "WOFF font", nullptr},
    {0, "wOF2"sv, "WOFF2 font", nullptr},
    // Audio and video
    {8, "WAVEfmt "sv, "WAV audio", RiffAtStart},
    {8, "AVI LIST"sv, "AVI video", RiffAtStart},
    {0, "RIFF"sv, "RIFF container", RiffAtStart},
    {8, "AIFF"sv, "AIFF audio", FormAtStart},
    {0, "OggS\0"sv, "Ogg media", nullptr},
    {0, "fLaC"sv, "FLAC audio", FlacStreamInfo},
    {0, "ID3"sv, "MP3 audio (ID3 tag)", Id3Header},
    {4, "ftyp"sv, "MP4/ISO media (ftyp)", FtypBox},
    {0, "\x1A\x45\xDF\xA3"sv, "Matroska/WebM video", nullptr},
    {0, "MThd\0\0\0\6"sv, "MIDI audio", nullptr},
    {0, "FLV\1"sv, "Flash video", nullptr},
    {0, ".snd"sv, "Sun/NeXT audio", nullptr},
    // Data files
    {0, "SQLite format 3\0"sv, "SQLite database", nullptr},
    {0, "\xDE\x12\x04\x95"sv, "gettext catalogue (.mo)", MoRevisionLe},
    {0, "\x95\x04\x12\xDE"sv, "gettext catalogue (.mo)", MoRevisionBe},
    {0, "\xD4\xC3\xB2\xA1"sv, "pcap capture", PcapVersionLe},
    {0, "\xA1\xB2\xC3\xD4"sv, "pcap capture", PcapVersionBe},
    {0, "LUKS\xBA\xBE"sv, "LUKS encrypted volume", nullptr},
    {0, "L\0\0\0\1\x14\2\0"sv, "Windows shortcut", nullptr},
    // Text with a recognisable start
    {0, "\xEF\xBB\xBF"sv, "UTF-8 text (byte-order mark)", TextAfterMark},
    {0, "\xFF\xFE"sv, "UTF-16LE text (byte-order mark)", Utf16LeText},
    {0, "\xFE\xFF"sv, "UTF-16BE text (byte-order mark)", Utf16BeText},
    {0, "<?xml"sv, "XML document", nullptr},
    {0, "<!DOCTYPE html"sv, "HTML document", nullptr},
    {0, "<!doctype html"sv, "HTML document", nullptr},
    {0, "<html"sv, "HTML document", nullptr},
    {0, "<HTML"sv, "HTML document", nullptr},
    {0, "<svg "sv, "SVG image", nullptr},
    {0, "<?php"sv, "PHP script", nullptr},
    {0, "#!/"sv, "script (#!)", TextAfterShebang},
    {0, "-----BEGIN "sv, "PEM key or certificate", nullptr},
};

}  // namespace

std::span<const FileSignature> FileSignatures() { return kSignatures; }

}  // namespace decoding
