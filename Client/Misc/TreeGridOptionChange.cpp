#include "TreeGridOptionChange.h"

#include <algorithm>

using Handler = TreeGridOptionChanger::TreeGridOptionChangeHandler;
using EventBase = TreeGridOptionChanger::TreeGridOptionChangeEventBase;

Handler::~TreeGridOptionChangeHandler() {
  for (EventBase* event : fEvents) std::erase(event->fHandlers, this);
  fEvents.clear();
}

void Handler::eventGone(EventBase* event) { std::erase(fEvents, event); }

void EventBase::attach(Handler* handler) {
  handler->fEvents.push_back(this);
  fHandlers.push_back(handler);
}

void EventBase::fire(const void* payload) {
  // A receiver may detach others while it is notified; walk a copy and skip
  // the ones that left.
  std::vector<Handler*> snapshot = fHandlers;
  for (Handler* h : snapshot)
    if (std::find(fHandlers.begin(), fHandlers.end(), h) != fHandlers.end()) h->optionsChanged(payload);
}

void EventBase::detachAll() {
  std::vector<Handler*> handlers;
  handlers.swap(fHandlers);
  for (Handler* h : handlers) h->eventGone(this);
}
