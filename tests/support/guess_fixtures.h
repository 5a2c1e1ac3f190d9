// Small but well-formed files of common formats, built here rather than taken
// from elsewhere, for checking the key guess. Binary payloads that would be
// compressed in a real file are pseudo-random bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

// Assembles a list of small files in memory, pairing the bytes of each with a file name and the
// wording that a guess about it must include. GuessFixtures concatenates headers from the little-
// and big-endian helpers, zero padding and RandomBytes with fixed seeds, so two runs give
// identical files. The Russian, Greek and Chinese paragraphs are kept as UTF-8 and go through
// CodePoints before they are written in another encoding. GuessFixtures builds a new vector on
// each call, while GuessFixtureKeys and the paragraph functions return references to
// function-local statics.
struct GuessFixture {
  std::string name;   // also the fixture's file name
  std::string bytes;  // the plain (unencoded) file
  std::string what;   // a word the guess's description must contain
};

namespace fixturebytes {

// The braces choose the initializer-list constructor, so a zero byte stays in the string as a
// character. The casts drop everything above the low 16 bits: 0x3E gives 3E 00.
inline std::string Le16(std::uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
// Low half first, so 0x401000 becomes 00 10 40 00.
inline std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
inline std::string Be16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
// High half first, the reverse of Le32: 13 becomes 00 00 00 0D.
inline std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
inline std::string Zeros(std::size_t n) { return std::string(n, '\0'); }
// Brings s to exactly size bytes. A longer string is cut, which ElfExecutable relies on; elsewhere
// it moves the end of a header to a known offset.
inline std::string PadTo(std::string s, std::size_t size) {
  s.resize(size, '\0');
  return s;
}

inline const std::string& EnglishText() {
  // Keep this pure ASCII: the unicode.txt fixture turns it into UTF-16 by putting a zero after
  // each byte, which is right for ASCII alone.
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
  // The literal is split because E is a hex digit, and the escape would otherwise take it in.
  std::string s = "\x7F" "ELF";
  // The explicit length keeps the final zero, where a plain literal would end. With the eight
  // zeros, the identification part comes to 16 bytes.
  s += std::string("\x02\x01\x01\x00", 4) + Zeros(8);
  // The 64-bit fields are written as two Le32 calls, low half first. The program header offset is
  // 64, which is where the header finished on the next line ends.
  s += Le16(2) + Le16(0x3E) + Le32(1) + Le32(0x401000) + Le32(0) + Le32(64) + Le32(0) + Le32(0x3000) + Le32(0);
  s += Le32(0) + Le16(64) + Le16(56) + Le16(6) + Le16(64) + Le16(20) + Le16(19);
  // Fourteen 32-bit values make one 56-byte program header, the entry size given above. Six of
  // them take the file from byte 64 to byte 400.
  for (std::uint32_t i = 0; i < 6; ++i)
    s += Le32(i % 3 + 1) + Le32(4 + i % 2) + Le32(i * 0x1000) + Le32(0) + Le32(0x400000 + i * 0x1000) + Le32(0) +
         Le32(0x400000 + i * 0x1000) + Le32(0) + Le32(0x200 + i * 16) + Le32(0) + Le32(0x200 + i * 16) + Le32(0) +
         Le32(0x1000) + Le32(0);
  std::string code = RandomBytes(4096, 7);
  // Every third byte stays random. The others survive only when divisible by 16, so about five
  // bytes in eight end up zero.
  for (std::size_t i = 0; i < code.size(); ++i)
    if (i % 3 != 0) code[i] = static_cast<char>(static_cast<unsigned char>(code[i]) % 16 == 0 ? code[i] : 0);
  // 400 bytes of headers, 600 zeros and 4096 bytes of code make 5096, so PadTo cuts here and 3096
  // bytes of the code remain.
  return PadTo(s + Zeros(600) + code, 4096);
}

// Text in other scripts and encodings; the 8-bit and UTF-16 forms are recoded
// here from UTF-8, so that the source holds one spelling of each paragraph.
inline const std::string& RussianText() {
  // Beyond ASCII, use only the letters А to я, Ё and ё. RussianIn8Bit has no mapping for other
  // characters: a long dash would turn into a wrong byte in cp1251 and disappear in KOI8-R.
  static const std::string text =
      "Программа читает файл по частям и записывает результат рядом с ним. Каждый байт\n"
      "складывается с ключом по модулю два, поэтому та же команда возвращает исходный файл.\n"
      "Если ключ неизвестен, его часто можно угадать по первым килобайтам: у большинства\n"
      "форматов есть постоянная подпись, а текст состоит из букв, пробелов и знаков препинания.\n"
      "Этот абзац достаточно длинный, чтобы частоты букв успели установиться.\n";
  return text;
}

inline const std::string& GreekText() {
  static const std::string text =
      "Το πρόγραμμα διαβάζει το αρχείο σε κομμάτια και γράφει το αποτέλεσμα δίπλα του. Κάθε\n"
      "byte συνδυάζεται με το κλειδί, οπότε η ίδια εντολή επαναφέρει το αρχικό αρχείο. Όταν το\n"
      "κλειδί δεν είναι γνωστό, τα πρώτα κιλομπάιτ συχνά αρκούν για να βρεθεί: τα περισσότερα\n"
      "αρχεία αρχίζουν με μια σταθερή υπογραφή και το κείμενο αποτελείται από γράμματα και κενά.\n";
  return text;
}

inline const std::string& ChineseText() {
  // Every character must lie below U+10000, because Utf16 writes a single 16-bit unit for each.
  // The same holds for the Russian and Greek paragraphs.
  static const std::string text =
      "本程序按块读取文件，并把结果写在它的旁边。每个字节都与密钥进行异或运算，所以同一条命令"
      "可以恢复原来的文件。\n如果不知道密钥，通常可以从文件的前几千字节猜出来：大多数格式都以"
      "固定的签名开头，而文本由文字、空格和标点符号组成。\n这一段文字足够长，字的频率已经稳定下来。"
      "请选择要解码的文件，然后输入十六进制的密钥，再点击创建文件按钮。\n";
  return text;
}

inline const std::string& JapaneseText() {
  // Its kanji share a Unicode range with the Chinese paragraph; the kana are what set the two
  // apart.
  static const std::string text =
      "このプログラムはファイルを少しずつ読み、結果をその隣に書き出します。各バイトは鍵と"
      "排他的論理和を取るので、同じコマンドで元のファイルに戻せます。\n鍵が分からないときは、"
      "最初の数キロバイトから推測できることがよくあります。多くの形式は決まった署名で始まり、"
      "テキストは文字と句読点からできています。\nファイルを選んで、十六進数の鍵を入力してください。\n";
  return text;
}

// Expects well-formed UTF-8: neither the lead byte nor the continuation bytes are checked, and a
// sequence cut off at the end would be read past the string.
inline std::vector<std::uint32_t> CodePoints(const std::string& utf8) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The shift leaves just the payload bits of the lead byte: 1F for two bytes, 0F for three, 07
    // for four. П is D0 9F, so D0 gives 0x10, and adding the six bits of 9F gives 0x41F.
    std::uint32_t cp = length == 1 ? b : b & (0x7Fu >> length);
    for (std::size_t j = 1; j < length; ++j) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + j]) & 0x3Fu);
    out.push_back(cp);
    i += length;
  }
  return out;
}

// Russian in cp1251 or KOI8-R: ASCII as it is, the letters by their tables.
inline std::string RussianIn8Bit(const std::string& utf8, bool koi8) {
  // KOI8-R orders the letters by their Latin look-alikes: lower case from C0, upper from E0.
  static const char32_t kKoi8[] = U"юабцдефгхийклмнопярстужвьызшэщчъ";
  std::string out;
  for (const std::uint32_t cp : CodePoints(utf8)) {
    // ASCII has the same codes in both encodings, so it skips the letter tables.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp == 0x451 || cp == 0x401) {  // ё Ё
      // These two letters lie outside the run from А to я, so they must be handled before the
      // subtraction below, which would turn ё into 0x101 and cut it to 01.
      out += static_cast<char>(koi8 ? (cp == 0x451 ? 0xA3 : 0xB3) : (cp == 0x451 ? 0xB8 : 0xA8));
    } else if (!koi8) {
      out += static_cast<char>(cp - 0x350);  // А (0x410) is C0, я (0x44F) is FF
    } else {
      // Unicode puts a capital 0x20 below its small letter, while KOI8-R puts it 0x20 above. The
      // lookup therefore uses the small letter and adds the 0x20 afterwards: П is looked up as п,
      // found at index 16, and written as C0 + 10 + 20 = F0 in hex.
      const bool upper = cp < 0x430;
      const std::uint32_t lower = upper ? cp + 0x20 : cp;
      // Each letter stands in the table once, so the loop needs no break to add a single byte. The
      // bound of 32 leaves out the literal's terminator.
      for (std::uint32_t i = 0; i < 32; ++i)
        if (kKoi8[i] == lower) out += static_cast<char>(0xC0 + i + (upper ? 0x20 : 0));
    }
  }
  return out;
}

// UTF-16 without a byte-order mark.
inline std::string Utf16(const std::string& utf8, bool littleEndian) {
  std::string out;
  // Le16 and Be16 keep 16 bits and no surrogate pairs are made. 本 is U+672C, so the big-endian
  // form is 67 2C.
  for (const std::uint32_t cp : CodePoints(utf8)) out += littleEndian ? Le16(cp) : Be16(cp);
  return out;
}

// A table of numbers as a program logs them: time, inode, size, mode, links.
inline std::string DigitTable() {
  std::string out;
  std::uint32_t x = 12345;
  for (std::uint32_t i = 0; i < 120; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, which is well defined, and the fixed start value
    // makes the table the same on every run.
    x = x * 1103515245u + 12345u;
    // The first column climbs by 47 a row and keeps its ten digits through all 120 rows. The
    // second lies between 100000 and 9099999, so it has six or seven.
    out.append(std::to_string(1723503303u + i * 47)).append(",").append(std::to_string(x % 9000000 + 100000));
    out.append(",").append(std::to_string(x % 70000 + 12)).append(x % 3 ? ",644," : ",755,");
    out.append(std::to_string(x % 4 + 1)).append("\n");
  }
  return out;
}

// MPEG-1 layer III frames at 128 kbit/s and 44.1 kHz (417 bytes each) with no
// tag before them; the sound data is pseudo-random, as compressed sound is.
inline std::string MpegFrames() {
  std::string out;
  // A frame is 144 * 128000 / 44100 bytes, rounded down to 417: four of header and 413 of data.
  // Any other payload size would put the next header where a reader stepping from frame to frame
  // does not look. The seed changes with i so that no two frames carry the same data.
  for (unsigned i = 0; i < 11; ++i) out += std::string("\xFF\xFB\x90\x64", 4) + RandomBytes(413, 40 + i);
  return out;
}

// Wherever a literal contains a zero byte, its length is passed explicitly, since conversion from
// a plain literal stops at the first zero. Recount that length after changing such a literal.
inline std::vector<GuessFixture> GuessFixtures() {
  std::vector<GuessFixture> f;
  // The 13 is the size of the IHDR data: width, height and five single bytes. The IDAT length must
  // equal the random payload, 3000.
  f.push_back({"image.png",
               "\x89PNG\r\n\x1A\n" + Be32(13) + "IHDR" + Be32(640) + Be32(480) + std::string("\x08\x02\0\0\0", 5) +
                   Be32(0x1234ABCD) + Be32(3000) + "IDAT" + RandomBytes(3000, 1),
               "PNG"});
  // JPEG segment lengths include their own two bytes: 2 + 8 + 2 + 2 + 2 = 16 for the JFIF segment,
  // and 2 + 1 + 64 = 67 for the quantisation table.
  f.push_back({"photo.jpg",
               std::string("\xFF\xD8\xFF\xE0", 4) + Be16(16) + std::string("JFIF\0\x01\x01\0", 8) + Be16(72) +
                   Be16(72) + Zeros(2) + "\xFF\xDB" + Be16(67) + Zeros(1) + RandomBytes(64, 2) + RandomBytes(3000, 3),
               "JPEG"});
  // The flags byte F7 announces a global table of 256 colours, so the first 768 random bytes stand
  // in the place of that table.
  f.push_back({"anim.gif", "GIF89a" + Le16(320) + Le16(200) + "\xF7" + Zeros(2) + RandomBytes(2000, 4), "GIF"});
  {
    std::string pixels;
    // A ramp, unlike the random payloads: the values go 0, 2, 4, 7 and so on, and wrap at 256.
    for (int i = 0; i < 3000; ++i) pixels += static_cast<char>((i * 7 / 3) & 0xFF);
    // 40 by 25 pixels of three bytes make 3000, and a row of 120 bytes is already a multiple of
    // four, so no row padding is needed. With the 54 header bytes the file size is 3054.
    f.push_back({"picture.bmp",
                 "BM" + Le32(3054) + Le32(0) + Le32(54) + Le32(40) + Le32(40) + Le32(25) + Le16(1) + Le16(24) +
                     Le32(0) + Le32(3000) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0) + pixels,
                 "BMP"});
  }
  // Method 8 is deflate. The name length of 10 must match "readme.txt", and 1900 is the compressed
  // size that follows it.
  f.push_back({"archive.zip",
               "PK\x03\x04" + Le16(20) + Le16(0) + Le16(8) + Le32(0x5A7B1C00) + Le32(0xDEADBEEF) + Le32(1900) +
                   Le32(4000) + Le16(10) + Le16(0) + "readme.txt" + RandomBytes(1900, 5),
               "ZIP"});
  // The fourth byte, 08, says that a file name follows the header. Its length of 10 includes the
  // terminating zero that ends the name.
  f.push_back({"notes.txt.gz",
               std::string("\x1F\x8B\x08\x08", 4) + Le32(1700000000) + std::string("\0\x03", 2) +
                   std::string("notes.txt\0", 10) + RandomBytes(2500, 6),
               "gzip"});
  // Split after FD because 7 would be read as part of the hex escape.
  f.push_back({"data.xz", std::string("\xFD" "7zXZ\0\0\x04\xE6\xD6\xB4\x46", 12) + RandomBytes(2000, 8), "xz"});
  f.push_back({"data.zst", std::string("\x28\xB5\x2F\xFD\x64\x00", 6) + RandomBytes(2000, 9), "Zstandard"});
  f.push_back({"data.bz2", "BZh9" + std::string("\x31\x41\x59\x26\x53\x59") + RandomBytes(2000, 10), "bzip2"});
  f.push_back({"program", ElfExecutable(), "ELF"});
  {
    std::string pe = "MZ" + Le16(0x90) + Le16(3) + Zeros(54);
    // The first part is already 60 bytes long, so the pointer lands at 0x3C, where a reader looks
    // for the offset of the PE signature.
    pe = PadTo(pe, 0x3C) + Le32(0x80);
    pe = PadTo(pe, 0x80) + std::string("PE\0\0", 4) + Le16(0x8664) + Le16(4) + Le32(0x65000000) + Zeros(8) +
         Le16(240) + Le16(0x22);
    // The signature and file header take 24 bytes and the optional header 240, so the section
    // table begins at 0x80 + 0x18 + 0xF0 = 0x188. The optional header itself stays zero.
    pe = PadTo(pe, 0x188) + std::string(".text\0\0\0", 8) + Le32(0x1200) + Le32(0x1000);
    f.push_back({"tool.exe", PadTo(pe, 0x400) + RandomBytes(1500, 11), "PE"});
  }
  f.push_back({"paper.pdf",
               "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
               "2 0 obj\n<< /Length 1500 /Filter /FlateDecode >>\nstream\n" +
                   RandomBytes(1500, 12),
               "PDF"});
  // The database header is padded to its fixed 100 bytes, so that the first page's own header,
  // starting with 0D for a table leaf, comes right after it.
  f.push_back({"store.sqlite",
               PadTo("SQLite format 3" + Zeros(1) + Be16(4096) + std::string("\x01\x01\0\x40\x20\x20", 6) + Be32(1) +
                         Be32(2),
                     100) +
                   PadTo(std::string("\x0D\0\0\0\x01\x0F\xC0\0", 8), 3900),
               "SQLite"});
  {
    // Numbers are octal text closed by a zero. The fields up to the type flag take 157 bytes, and
    // padding to 257 leaves the 100-byte link name empty.
    std::string tar = PadTo("hello.txt", 100) + "0000644" + Zeros(1) + "0001750" + Zeros(1) + "0001750" + Zeros(1) +
                      "00000001000" + Zeros(1) + "14500000000" + Zeros(1) + "        0";
    // Joined as one literal, the zero and the two digits would form a single octal escape, so the
    // version 00 is kept apart.
    tar = PadTo(tar, 257) + std::string("ustar\0" "00", 8) + "user";
    f.push_back({"bundle.tar", PadTo(tar, 512) + EnglishText() + Zeros(1024), "tar"});
  }
  {
    std::string samples;
    // The samples run from -1000 to 999. The cast and mask give the two's complement form: -1000
    // is 0xFC18, stored as 18 FC.
    for (int i = 0; i < 1500; ++i) samples += Le16(static_cast<std::uint32_t>((i * 37) % 2000 - 1000) & 0xFFFF);
    // The RIFF size leaves out the first eight bytes of the file, hence 36 + 3000. One 16-bit
    // channel at 22050 Hz makes 44100 bytes a second.
    f.push_back({"sound.wav",
                 "RIFF" + Le32(36 + 3000) + "WAVEfmt " + Le32(16) + Le16(1) + Le16(1) + Le32(22050) + Le32(44100) +
                     Le16(2) + Le16(16) + "data" + Le32(3000) + samples,
                 "WAV"});
  }
  {
    // The search fields follow from the ten tables: 8 is the largest power of two that fits, so 8
    // * 16 = 128, its logarithm is 3, and 160 - 128 = 32. Adding a tag below means changing these.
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
    // Each segment states its length. The first is measured from the header, so that text can be
    // edited freely; the 2000 must match the random bytes.
    f.push_back({"face.pfb", std::string("\x80\x01", 2) + Le32(static_cast<std::uint32_t>(header.size())) + header +
                                 std::string("\x80\x02", 2) + Le32(2000) + RandomBytes(2000, 15),
                 "Type 1"});
  }
  {
    // The header is 28 bytes, and each table holds three entries of eight bytes: originals start
    // at 28, translations at 52, strings at 76.
    std::string mo = std::string("\xDE\x12\x04\x95", 4) + Le32(0) + Le32(3) + Le32(28) + Le32(52) + Le32(0) +
                     Le32(76) + Le32(0) + Le32(76) + Le32(6) + Le32(77) + Le32(5) + Le32(83) + Le32(0) + Le32(84) +
                     Le32(7) + Le32(92) + Le32(6) + Le32(99);
    // The 27 counts Ö as two bytes of UTF-8 and includes the zeros.
    f.push_back({"messages.mo", mo + std::string("\0Hello\0Open\0\0Hallo\0Öffnen\0", 27), "gettext"});
  }
  // Box sizes include their own eight-byte header: 24 for ftyp with its brands, 2508 for 2500
  // bytes of media data.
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
      // The numbers shift with i, so the 40 paths differ: the first starts at 1191, the last at
      // 1698.
      path.append("<path d=\"M").append(std::to_string(1191 + i * 13));
      path.append(" 384h192a192 192 0 0 0 0-").append(std::to_string(384 - i));
      path.append("h-192a").append(std::to_string(128 + i)).append(" 128 0 1 1 0 256z\"/>");
    }
    f.push_back({"icon.svg", path + "</svg>\n", "text"});
  }
  f.push_back({"build.sh", "#!/bin/sh\nset -e\ncd \"$(dirname \"$0\")\"\ncmake -S . -B build\ncmake --build build\n",
               "script"});
  f.push_back({"russian.txt", RussianText(), "UTF-8 text (Cyrillic)"});
  f.push_back({"greek.txt", GreekText(), "UTF-8 text (Greek)"});
  f.push_back({"chinese.txt", ChineseText(), "UTF-8 text (Chinese)"});
  f.push_back({"japanese.txt", JapaneseText(), "UTF-8 text (Japanese)"});
  // The same paragraph as russian.txt, so between these entries the encoding alone differs.
  f.push_back({"russian-cp1251.txt", RussianIn8Bit(RussianText(), false), "cp1251"});
  f.push_back({"russian-koi8r.txt", RussianIn8Bit(RussianText(), true), "KOI8"});
  f.push_back({"russian-utf16le.txt", Utf16(RussianText(), true), "UTF-16LE text (no byte-order mark)"});
  f.push_back({"chinese-utf16be.txt", Utf16(ChineseText(), false), "UTF-16BE text (no byte-order mark)"});
  f.push_back({"greek-utf16be.txt", Utf16(GreekText(), false), "UTF-16BE text (no byte-order mark)"});
  f.push_back({"log.csv", DigitTable(), "ASCII text"});
  f.push_back({"sound.mp3", MpegFrames(), "MPEG audio"});
  // STREAMINFO, the last metadata block: 34 bytes (block sizes, frame sizes,
  // 44.1 kHz stereo 16-bit, the sample count, the MD5 of the sound).
  f.push_back({"sound.flac",
               std::string("fLaC\x80\0\0\x22\x10\0\x10\0\0\0\x0E\0\x2A\x5B\x0A\xC4\x42\xF0\0\x01\x58\x88", 26) +
                   RandomBytes(16, 50) + RandomBytes(2000, 51),
               "FLAC"});
  return f;
}

}  // namespace fixturebytes

using fixturebytes::GuessFixtures;

// The keys every fixture is encoded with: the identity, the case flip that
// turns spaces into NULs, all bits, and some in between.
inline const std::vector<unsigned char>& GuessFixtureKeys() {
  // A key is combined with each byte by exclusive or. 0x80 moves ASCII into the upper half, and
  // 0x01 swaps neighbouring codes, so that altered text still looks much like text.
  static const std::vector<unsigned char> keys = {0x00, 0x20, 0xFF, 0x5A, 0x80, 0x01, 0xA7};
  return keys;
}

}  // namespace testsupport
