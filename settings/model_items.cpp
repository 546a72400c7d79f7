// Item numbers to item addresses, and model names to model indexes.
#include <settings/model.h>

// Turns an item number into an address inside a ModelRecord, and a printer name into its index in
// ModelTableData by exact comparison.
const void* CfgGetModelItem(const ModelRecord* pModel, INT item) {
  // Items 6, 7 and 69 have no place in the record.
  if (!pModel || item < 0 || item > MODEL_ITEM_LAST || item == 6 || item == 7 || item == 69) return nullptr;
  DWORD offset;
  if (item <= 5) {
    offset = 4 * item;
  } else if (item <= 41) {
    offset = 4 * (item - 2);
  } else if (item == 42) {
    // Item 41 takes eight bytes from 156, so the four-byte step breaks here.
    offset = 164;
  } else if (item == 43) {
    offset = 172;
  } else if (item <= 48) {
    offset = 176 + 4 * (item - 44);
  } else if (item == 49) {
    // Items 48 and 49 are 16-bit fields sharing one four-byte slot.
    offset = 194;
  } else if (item <= 68) {
    offset = 196 + 4 * (item - 50);
  } else {
    offset = 272 + 4 * (item - 70);
  }
  return reinterpret_cast<const BYTE*>(pModel) + offset;
}

const void* CfgGetModelItemService(const DriverInstance*, const ModelRecord* pModel, INT item) {
  return CfgGetModelItem(pModel, item);
}

INT CfgModelIndexFromName(const WCHAR* pszName) {
  // A null name means the first model; an unknown name gives -1.
  if (!pszName) return 0;
  for (DWORD i = 0; i < ModelTableData.cEntries; ++i) {
    const WCHAR* a = ModelTableData.aEntries[i].szName;
    const WCHAR* b = pszName;
    while (*a && *a == *b) ++a, ++b;
    if (*a == *b) return (INT)i;
  }
  return -1;
}
