/*
 * Builds a fixed graph of persistent objects, moves it through an object stream and renders it as
 * text for comparison. The builder records objects in creation order; the sender writes a count
 * and then the objects in that order, and the receiver rebuilds the list in the same order.
 * Describing the lists on both sides then gives texts that can be compared directly, because
 * objects are named by class and value and not by id. The copy methods transfer the members of one
 * object to another of the same class.
 */
#include "ContainerObjects.h"

#include "_OdbStorage.h"
#include "_OdbStream.h"

namespace StreamTest {

ODB_REGISTER_CLASS(StrmItem, OdbObject, 1)
ODB_REGISTER_CLASS(StrmBag, OdbObject, 1)
ODB_REGISTER_CLASS(StrmTreeNode, OdbObject, 1)
ODB_REGISTER_CLASS(StrmTreeRoot, StrmTreeNode, 1)

void StrmItem::copyFrom(OdbObject* source) { fValue = static_cast<StrmItem*>(source)->fValue; }
void StrmItem::copyTo(OdbObject* destination) { static_cast<StrmItem*>(destination)->fValue = fValue; }

// Takes over nine members by assignment, and copyTo handles the same nine in the other direction,
// so a new member has to be added to both. The cast is unchecked: the other object must be a
// StrmBag.
void StrmBag::copyFrom(OdbObject* source) {
  auto* s = static_cast<StrmBag*>(source);
  fValue = s->fValue;
  fRefs = s->fRefs;
  fOwnedRefs = s->fOwnedRefs;
  fOwned = s->fOwned;
  fLinks = s->fLinks;
  fAccess = s->fAccess;
  fNumbers = s->fNumbers;
  fSorted = s->fSorted;
  fCells = s->fCells;
}

void StrmBag::copyTo(OdbObject* destination) {
  auto* d = static_cast<StrmBag*>(destination);
  d->fValue = fValue;
  d->fRefs = fRefs;
  d->fOwnedRefs = fOwnedRefs;
  d->fOwned = fOwned;
  d->fLinks = fLinks;
  d->fAccess = fAccess;
  d->fNumbers = fNumbers;
  d->fSorted = fSorted;
  d->fCells = fCells;
}

void StrmTreeNode::copyFrom(OdbObject* source) {
  // The tree base copies its part first, then the value is added. StrmTreeRoot declares no copy
  // methods of its own and relies on these.
  TreeNodeT::copyFrom(source);
  fValue = static_cast<StrmTreeNode*>(source)->fValue;
}

void StrmTreeNode::copyTo(OdbObject* destination) {
  TreeNodeT::copyTo(destination);
  static_cast<StrmTreeNode*>(destination)->fValue = fValue;
}

namespace {

// Creates the object inside the storage and appends it to the list, so the order of the calls is
// the order of sending.
template <class T>
T* make(OdbStorage* storage, std::vector<OdbObject*>& order, std::uint32_t value) {
  auto* object = new (storage) T;
  object->fValue = value;
  order.push_back(object);
  return object;
}

// Gives a class letter and the value, such as "i10", "b1" or "n100", and "-" for null. Descriptors
// are compared exactly, so the tree root needs its own test to share the letter of the nodes.
std::string nameOf(const OdbObject* object) {
  if (!object) return "-";
  if (object->getClass() == &StrmItem::classDescriptor)
    return "i" + std::to_string(static_cast<const StrmItem*>(object)->fValue);
  if (object->getClass() == &StrmBag::classDescriptor)
    return "b" + std::to_string(static_cast<const StrmBag*>(object)->fValue);
  if (object->getClass() == &StrmTreeNode::classDescriptor || object->getClass() == &StrmTreeRoot::classDescriptor)
    return "n" + std::to_string(static_cast<const StrmTreeNode*>(object)->fValue);
  return "?";
}

}  // namespace

std::vector<OdbObject*> makeContainerGraph(OdbStorage* storage) {
  std::vector<OdbObject*> order;
  auto* bag = make<StrmBag>(storage, order, 1);
  std::vector<StrmItem*> items;
  for (std::uint32_t v = 10; v < 18; ++v) items.push_back(make<StrmItem>(storage, order, v));
  // The list holds a null and the same item twice, which must come out as refs[i10,i11,-,i10]: a
  // repeated reference has to lead to one object again, not to a second copy.
  bag->fRefs.append(items[0]);
  bag->fRefs.append(items[1]);
  bag->fRefs.append(nullptr);
  bag->fRefs.append(items[0]);
  bag->fOwnedRefs.append(items[2]);
  bag->fOwnedRefs.append(items[3]);
  bag->fOwned.append(items[4]);
  bag->fOwned.append(items[5]);
  bag->fOwned.append(items[6]);
  bag->fLinks.append(items[7]);
  bag->fLinks.append(items[0]);
  bag->fAccess.append(StrmLink{items[1]->getId(), 0xBEEF});
  bag->fAccess.append(StrmLink{items[7]->getId(), 7});
  for (std::uint32_t v : {5u, 0xFFFFFFFFu, 0u, 77u}) bag->fNumbers.append(v);
  // Inserted out of order, so the vector has to place the values itself.
  for (std::uint32_t v : {30u, 10u, 20u}) bag->fSorted.insert(v);
  bag->fCells.append(StrmCell{1, {}, {}});
  bag->fCells.append(StrmCell{2, {}, {}});
  // Cells are appended empty and filled in place. The second keeps its empty text and refers back
  // to the bag that holds it, so the graph has a cycle; the two are described as "1/first
  // cell/i13" and "2//b1".
  bag->fCells[0].text = "first cell";
  bag->fCells[0].ref = items[3];
  bag->fCells[1].ref = bag;

  auto* root = make<StrmTreeRoot>(storage, order, 100);
  auto* a = make<StrmTreeNode>(storage, order, 101);
  auto* b = make<StrmTreeNode>(storage, order, 102);
  auto* c = make<StrmTreeNode>(storage, order, 103);
  root->addSubNode(a);
  root->addSubNode(b);
  // Puts 103 below 101, which gives the tree its third level; parents are created before their
  // children.
  a->addSubNode(c);
  return order;
}

std::string describeGraph(const std::vector<OdbObject*>& objects) {
  std::string text;
  // Writes a label and the elements in brackets, separated by commas; the callback turns an index
  // into text, so one helper serves vectors with different element types.
  auto list = [&](const char* label, std::uint32_t n, auto at) {
    text += std::string(" ") + label + "[";
    for (std::uint32_t i = 0; i < n; ++i) text += (i ? "," : "") + at(i);
    text += "]";
  };
  for (const OdbObject* object : objects) {
    text += nameOf(object);
    if (object && object->getClass() == &StrmBag::classDescriptor) {
      const auto* bag = static_cast<const StrmBag*>(object);
      list("refs", bag->fRefs.size(), [&](std::uint32_t i) { return nameOf(bag->fRefs.at(i)); });
      text += bag->fOwnedRefs.isOwner() ? " owner" : " not-owner";
      list("ownedRefs", bag->fOwnedRefs.size(), [&](std::uint32_t i) { return nameOf(bag->fOwnedRefs.at(i)); });
      list("owned", bag->fOwned.size(), [&](std::uint32_t i) { return nameOf(bag->fOwned.at(i)); });
      list("links", bag->fLinks.size(), [&](std::uint32_t i) { return nameOf(bag->fLinks.at(i)); });
      list("access", bag->fAccess.size(), [&](std::uint32_t i) {
        // Must stay a reference: the lookup is given the address of the element inside the bag,
        // and a local copy would pass a stack address instead.
        const StrmLink& link = bag->fAccess[i];
        return nameOf(OdbStorage::getObject(&link, link.id)) + ":" + std::to_string(link.weight);
      });
      list("numbers", bag->fNumbers.size(), [&](std::uint32_t i) { return std::to_string(bag->fNumbers[i]); });
      list("sorted", bag->fSorted.size(), [&](std::uint32_t i) { return std::to_string(bag->fSorted[i]); });
      list("cells", bag->fCells.size(), [&](std::uint32_t i) {
        const StrmCell& cell = bag->fCells[i];
        return std::to_string(cell.value) + "/" + std::string(cell.text.c_str()) + "/" + nameOf(cell.ref.get());
      });
    } else if (object && (object->getClass() == &StrmTreeNode::classDescriptor ||
                          object->getClass() == &StrmTreeRoot::classDescriptor)) {
      const auto* node = static_cast<const StrmTreeNode*>(object);
      text += " level " + std::to_string(node->level()) + " root " + nameOf(node->root()) + " parent " +
              nameOf(node->parent());
      list("children", std::uint32_t(node->subNodeCount()),
           [&](std::uint32_t i) { return nameOf(node->subNode(int(i))); });
    }
    text += "\n";
  }
  return text;
}

void sendObjects(OdbObjectOutStream& stream, const std::vector<OdbObject*>& objects) {
  writeUInt32(stream, std::uint32_t(objects.size()));
  for (OdbObject* object : objects) writeObject(stream, object, true);
}

std::vector<OdbObject*> receiveObjects(OdbObjectInStream& stream, OdbStorage* destination) {
  // Starts with as many null pointers as the count announces; the loop then fills them in the
  // order of arrival.
  std::vector<OdbObject*> objects(readUInt32(stream));
  for (OdbObject*& object : objects) {
    bool isNew = false;
    object = readObject(stream, destination, isNew, true);
  }
  return objects;
}

}  // namespace StreamTest
