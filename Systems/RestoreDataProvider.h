// The rows of the restore window's list: the backup files of one folder on
// the monitor's machine with the data of their headers, under one root row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TreeGridDataProvider.h"

namespace Systems {

class RestoreDataProvider final : public TreeGridDataProvider {
public:
  static constexpr Ui::Color kValidRowColor = 0xECECFF;

  struct Fileobj {
    std::int32_t id = 0;
    std::string name, version, date, user, comment;
    std::int32_t valid = 0;
    std::int32_t childCount = 0;
  };

  RestoreDataProvider() = default;
  ~RestoreDataProvider() = default;

  // ".TBK" at start; ".*" lists every file.
  std::string extension = ".TBK";
  // Lists the folder and has the grid rebuild its rows.
  void loadFolder(const std::string& folder);
  const std::vector<Fileobj>& rows() const { return fRows; }
  bool empty() const { return fEmpty; }
  // The row's text of a column (0 name to 4 comment); empty for an unknown id.
  std::string cellText(std::uint32_t id, int column) const;

  std::uint32_t getParent(std::uint32_t) override { return 0; }
  int getLevel(std::uint32_t) override { return 1; }
  std::uint32_t getRoot() override { return 0; }
  bool isReadOnly(std::uint32_t) override { return false; }
  int getCount() override { return fCount; }
  int getChildCount(std::uint32_t id) override;
  std::uint32_t getChild(std::uint32_t id, int index) override;
  bool isValidId(std::uint32_t id) override { return find(id) != nullptr; }
  int getImageIndex(std::uint32_t id, bool collapsed) override;
  void getFieldData(std::uint32_t id, int columnId, bool collapsed, FieldData& data, std::uintptr_t param) override;
  void setFieldValue(std::uint32_t, int, const Ui::Variant&, std::uintptr_t) override {}
  void setGrid(TreeGrid* grid) override { fGrid = grid; }

private:
  const Fileobj* find(std::uint32_t id) const;

  std::vector<Fileobj> fRows;
  int fCount = 2;
  bool fEmpty = true;
  TreeGrid* fGrid = nullptr;
};

// The header's date and time in the platform's default form; the time alone
// for a date before the platform's zero date.
std::string backupDateText(std::uint32_t day, std::uint32_t ms);

}  // namespace Systems
