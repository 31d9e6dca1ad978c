// Class descriptors: the static description of every persistent class
// (name, parent, size, version, how its dispatch table is installed into raw
// object bytes, and the schema-evolution hooks), and the process-wide
// registry they are entered into during static initialisation.
//
// Declaring a persistent class:
//   #pragma pack(push, 1)
//   class Task : public OdbObject {
//     ODB_DECLARE_CLASS(Task)
//   public:
//     Task() = default;
//     explicit Task(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag) {}
//     ...persistent fields (fixed-width types, ids, arena offsets)...
//   };
//   #pragma pack(pop)
// and in its .cpp:
//   ODB_REGISTER_CLASS(Task, OdbObject, 1)
//
// Objects come back from the file with the vptr another run wrote; the tag
// constructor builds one prototype per class (touching no storage) whose
// vptr is copied into such objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace Vexil::Odb {

class OdbObject;
class OdbStorage;

// Selects the constructor that only sets the dispatch table; member tag
// constructors do nothing either.
struct OdbVtblTag {
  explicit constexpr OdbVtblTag() = default;
};

class OdbClassDescriptor {
public:
  using TableInstaller = void (*)(void* body);
  using UpgradeHook = void (*)(OdbObject* object);
  using PostUpgradeHook = void (*)(OdbObject* object, std::uint32_t oldVersion);

  // Position of the id in an object: after the 8-byte dispatch-table pointer.
  static constexpr std::uint32_t kIdShift = 8;
  static constexpr std::uint8_t kDefaultPostUpgradeOrder = 100;
  // Flag bit 0: the class's post-upgrade hook replaces its ancestors'.
  static constexpr std::uint32_t kReplacesAncestorHooks = 1;
  static constexpr unsigned kBucketCount = 117;

  OdbClassDescriptor(const char* className, std::uint32_t classSize, TableInstaller installer,
                     std::uint32_t version, const char* parentClassName, UpgradeHook upgrade = nullptr,
                     PostUpgradeHook postUpgrade = nullptr,
                     std::uint8_t postUpgradeOrder = kDefaultPostUpgradeOrder, std::uint32_t classFlags = 0);

  // The storage's own records (class table, blob map): no id, no installer.
  struct RecordTag {};
  OdbClassDescriptor(RecordTag, const char* className, std::uint32_t classSize);

  OdbClassDescriptor(const OdbClassDescriptor&) = delete;
  OdbClassDescriptor& operator=(const OdbClassDescriptor&) = delete;

  std::uint16_t classId() const { return classAppId; }
  bool haveId() const { return idShift != 0; }
  // Writes the class's dispatch table into raw object bytes.
  void installTable(void* body) const;
  // True when `ancestor` is this class or one of its resolved ancestors.
  bool isKindOf(const OdbClassDescriptor* ancestor) const;

  static std::uint16_t count() { return sCount; }
  // Newest registration first.
  static OdbClassDescriptor* first() { return sAll; }
  OdbClassDescriptor* next() const { return listNext; }
  // The largest registered size (the null buffer's middle).
  static std::uint32_t largestSize();
  static unsigned bucketOf(const char* name);

  const char* name;
  const char* parentName;
  std::uint32_t size;
  std::uint32_t idShift;
  std::uint32_t classVersion;
  OdbClassDescriptor* bucketNext = nullptr;
  OdbClassDescriptor* listNext = nullptr;
  TableInstaller installer;
  std::uint16_t classAppId;
  // Resolved from parentName when a storage maps its classes.
  OdbClassDescriptor* parent = nullptr;
  UpgradeHook upgradeHook;
  PostUpgradeHook postUpgradeHook;
  std::uint8_t postUpgradeOrder;
  std::uint32_t flags;

private:
  void enter();

  static inline std::uint16_t sCount = 0;
  static inline OdbClassDescriptor* sAll = nullptr;
};

// The descriptor with exactly this name, or null.
OdbClassDescriptor* findClassDescriptor(const char* name);
// Resolves every descriptor's parent from its name (null when unknown).
void resolveClassParents();

// The database's own descriptors.
OdbClassDescriptor& storageClassRecordDescriptor();
OdbClassDescriptor& blobMapRecordDescriptor();

// The allocation operator's work: checks the size against the descriptor
// and asks the storage for a block. Null when the heap is exhausted.
void* odbAllocateObject(const OdbClassDescriptor& descriptor, std::size_t size, OdbStorage* storage);
// Frees a block whose constructor threw.
void odbFreeUnconstructed(void* body) noexcept;
// Hands an object's block back to its storage.
void odbFreeObject(void* body) noexcept;
// The destroying delete's work, for every persistent class whatever the
// pointer's static type: takes the object's write lock before any destructor
// changes it (the server build records the undo image there, so a rollback
// brings the object back as it was), destroys the whole object and frees
// its block. A lock that cannot be had throws the write's lock error before
// anything has changed. A destructor that throws ends the process, as in
// any other delete.
void odbDeleteObject(OdbObject* object);

// A class whose delete goes through odbDeleteObject (one that declares a
// usual operator delete of its own would bypass it).
template <class T>
concept OdbStorageDeleted = requires(T* object) { T::operator delete(object, std::destroying_delete); };

// Copies an 8-byte dispatch-table pointer into an object body when it
// differs (so unchanged pages are not written).
void odbInstallVptr(void* body, const void* vptr);

// One prototype per class, built on first use in a static buffer through the
// tag constructor.
template <class T>
struct OdbPrototype {
  static const void* vptr() {
    alignas(16) static unsigned char buffer[sizeof(T)];
    static const void* table = [] {
      const T* prototype = ::new (static_cast<void*>(buffer)) T(OdbVtblTag{});
      const void* v;
      static_assert(sizeof(v) == 8);
      __builtin_memcpy(&v, static_cast<const void*>(prototype), sizeof v);
      return v;
    }();
    return table;
  }
  static void install(void* body) { odbInstallVptr(body, vptr()); }
};

}  // namespace Vexil::Odb

// Inside the body of every persistent class: its descriptor, the storage
// allocation operator (objects are created with `new (storage) T(...)`) and
// the destroying delete (the virtual destructor makes `delete` pick the
// dynamic class's one, whatever the pointer's type).
#define ODB_DECLARE_CLASS(Type)                                                             \
 public:                                                                                    \
  static ::Vexil::Odb::OdbClassDescriptor classDescriptor;                                  \
  static void* operator new(std::size_t size, ::Vexil::Odb::OdbStorage* storage) {          \
    return ::Vexil::Odb::odbAllocateObject(classDescriptor, size, storage);                 \
  }                                                                                         \
  static void operator delete(void* body, ::Vexil::Odb::OdbStorage*) noexcept {             \
    ::Vexil::Odb::odbFreeUnconstructed(body);                                               \
  }                                                                                         \
  static void operator delete(Type* object, std::destroying_delete_t) noexcept(false) {     \
    ::Vexil::Odb::odbDeleteObject(object);                                                  \
  }                                                                                         \
                                                                                            \
 private:

// In the class's .cpp: registers the descriptor under an explicit name.
#define ODB_REGISTER_CLASS_EX(Type, className, parentClassName, version, upgrade, postUpgrade, order, \
                              classFlags)                                                           \
  static_assert(std::is_polymorphic_v<Type>, #Type " is not virtual, but registered as virtual.");  \
  static_assert(std::is_base_of_v<::Vexil::Odb::OdbObject, Type>, #Type " is not an OdbObject");     \
  static_assert(::Vexil::Odb::OdbStorageDeleted<Type>, #Type " hides the storage's destroying delete"); \
  ::Vexil::Odb::OdbClassDescriptor Type::classDescriptor(className, sizeof(Type),                   \
                                                         &::Vexil::Odb::OdbPrototype<Type>::install, \
                                                         version, parentClassName, upgrade,          \
                                                         postUpgrade, order, classFlags);

#define ODB_REGISTER_CLASS_NAMED(Type, className, parentClassName, version)                       \
  ODB_REGISTER_CLASS_EX(Type, className, parentClassName, version, nullptr, nullptr,               \
                        ::Vexil::Odb::OdbClassDescriptor::kDefaultPostUpgradeOrder, 0)

#define ODB_REGISTER_CLASS(Type, Parent, version) ODB_REGISTER_CLASS_NAMED(Type, #Type, #Parent, version)
