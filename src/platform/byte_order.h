// Little-endian numbers in byte buffers, the order in which dBASE tables,
// their memo files and the index file hold them.
#pragma once

#include <cstdint>

namespace w2d {

// The 4-byte number at p.
inline std::uint32_t get_u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The 2-byte number at p.
inline std::uint32_t get_u16(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}

// Stores v in the 4 bytes at p.
inline void put_u32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xffu);
}

// Stores the low 16 bits of v in the 2 bytes at p.
inline void put_u16(char* p, std::uint32_t v) {
  p[0] = static_cast<char>(v & 0xffu);
  p[1] = static_cast<char>((v >> 8) & 0xffu);
}

}  // namespace w2d
