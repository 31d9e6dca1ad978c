#include "Vsl/_vslinput.h"

#include "_assert.h"

namespace Vexil::Vsl {

VslStrInputStream::VslStrInputStream(const char* text, std::int32_t size)
    : m_Str(text), m_StrSize(text && size > 0 ? size : 0) {}

int VslStrInputStream::get() {
  if (_pos >= m_StrSize) return -1;
  // Through unsigned char: a byte of 255 is data, not the end marker.
  return static_cast<unsigned char>(m_Str[_pos++]);
}

void VslStrInputStream::unget() {
  if (_pos > 0) --_pos;
}

void VslStrInputStream::seek(std::int32_t position) {
  VEXIL_ASSERT(position >= 0 && position < m_StrSize, "_pos<m_StrSize");
  _pos = position;
}

}  // namespace Vexil::Vsl
