// The broadcast that tells every tree grid of new display settings. The
// application object is the broadcaster (it derives from
// TreeGrid::OptionChanger); each grid holds a receiver. Both sides keep a list
// of the other, so whichever is destroyed first detaches itself.
#pragma once

#include <vector>

class TreeGrid;

class TreeGridOptionChanger {
public:
  class TreeGridOptionChangeEventBase;

  // A receiver; attached to any number of events.
  class TreeGridOptionChangeHandler {
  public:
    TreeGridOptionChangeHandler() = default;
    TreeGridOptionChangeHandler(const TreeGridOptionChangeHandler&) = delete;
    TreeGridOptionChangeHandler& operator=(const TreeGridOptionChangeHandler&) = delete;
    // Removes itself from every event it is attached to.
    virtual ~TreeGridOptionChangeHandler();
    // payload: the display settings' fonts.
    virtual void optionsChanged(const void* payload) = 0;
    // The event is going away: forget it.
    virtual void eventGone(TreeGridOptionChangeEventBase* event);

    const std::vector<TreeGridOptionChangeEventBase*>& events() const { return fEvents; }

  private:
    friend class TreeGridOptionChangeEventBase;
    std::vector<TreeGridOptionChangeEventBase*> fEvents;
  };

  // The attached receivers, in attach order.
  class TreeGridOptionChangeEventBase {
  public:
    TreeGridOptionChangeEventBase() = default;
    TreeGridOptionChangeEventBase(const TreeGridOptionChangeEventBase&) = delete;
    TreeGridOptionChangeEventBase& operator=(const TreeGridOptionChangeEventBase&) = delete;

    // Attaching twice gives two entries on both sides.
    void attach(TreeGridOptionChangeHandler* handler);
    // Calls every attached receiver in order.
    void fire(const void* payload);
    const std::vector<TreeGridOptionChangeHandler*>& handlers() const { return fHandlers; }

  protected:
    ~TreeGridOptionChangeEventBase() = default;
    void detachAll();

  private:
    friend class TreeGridOptionChangeHandler;
    std::vector<TreeGridOptionChangeHandler*> fHandlers;
  };

  class TreeGridOptionChangeEvent final : public TreeGridOptionChangeEventBase {
  public:
    TreeGridOptionChangeEvent() = default;
    // Every attached receiver forgets this event.
    ~TreeGridOptionChangeEvent() { detachAll(); }
  };

  TreeGridOptionChangeEvent& optionChangeEvent() { return fOptionChangeEvent; }

private:
  TreeGridOptionChangeEvent fOptionChangeEvent;
};

// attach (event, handler).
inline void attach(TreeGridOptionChanger::TreeGridOptionChangeEventBase& event,
                   TreeGridOptionChanger::TreeGridOptionChangeHandler& handler) {
  event.attach(&handler);
}

// TreeGrid::OptionChangerImp: the receiver each grid holds; it ignores the
// notification.
class TreeGridOptionChangerImp final : public TreeGridOptionChanger::TreeGridOptionChangeHandler {
public:
  explicit TreeGridOptionChangerImp(TreeGrid& grid) : fGrid(&grid) {}
  void optionsChanged(const void*) override {}
  TreeGrid* grid() const { return fGrid; }

private:
  TreeGrid* fGrid;
};
