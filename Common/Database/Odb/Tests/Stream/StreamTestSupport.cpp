/*
 * Registers the persistent test classes and copies their members field by field in both
 * directions; StrmExtra inherits StrmPlain's copies and adds only a streamed text.
 */
#include "StreamTestSupport.h"

namespace StreamTest {

ODB_REGISTER_CLASS(StrmPlain, OdbObject, 1)
ODB_REGISTER_CLASS(StrmNode, OdbObject, 1)
ODB_REGISTER_CLASS(StrmExtra, StrmPlain, 1)

void StrmPlain::copyFrom(OdbObject* source) {
  // The cast is unchecked, so source must be a StrmPlain or derived from it.
  auto* s = static_cast<StrmPlain*>(source);
  fValue = s->fValue;
  fWide = s->fWide;
  std::memcpy(fText, s->fText, sizeof fText);
}

void StrmPlain::copyTo(OdbObject* destination) {
  auto* d = static_cast<StrmPlain*>(destination);
  d->fValue = fValue;
  d->fWide = fWide;
  std::memcpy(d->fText, fText, sizeof fText);
}

void StrmNode::copyFrom(OdbObject* source) {
  auto* s = static_cast<StrmNode*>(source);
  fValue = s->fValue;
  fNext = s->fNext;
  fOther = s->fOther;
  fData = s->fData;
}

void StrmNode::copyTo(OdbObject* destination) {
  auto* d = static_cast<StrmNode*>(destination);
  d->fValue = fValue;
  d->fNext = fNext;
  d->fOther = fOther;
  d->fData = fData;
}

// afterRead must consume exactly this one string, or later reads start at the wrong byte.
void StrmExtra::afterWrite(OdbObjectOutStream& stream) { writeString(stream, Vexil::String::String("extra")); }

void StrmExtra::afterRead(OdbObjectInStream& stream) {
  // The field is static, so each read replaces the text of the previous object.
  lastExtraRead = Vexil::String::toStdString(readString(stream));
}

}  // namespace StreamTest
