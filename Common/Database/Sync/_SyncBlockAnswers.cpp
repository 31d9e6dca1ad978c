/*
 * Clears the process's kept answers when the block depth falls back to zero.
 */
#include "_SyncBlockAnswers.h"

namespace Vexil::Sync {

SyncBlockAnswers& SyncBlockAnswers::instance() {
  static SyncBlockAnswers answers;
  return answers;
}

void SyncBlockAnswers::blockEnds() {
  if (fDepth > 0 && --fDepth == 0) fAnswers.clear();
}

}  // namespace Vexil::Sync
