// Engine surfaces and devices as the engine keeps them behind HSURF and HDEV.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <memory>

namespace qv::engine {

// A surface: the SURFOBJ handed to drivers, and what the engine keeps beside it.
struct Surface {
  SURFOBJ so{};
  FLONG flHooks = 0;
  bool banding = false;
  std::unique_ptr<BYTE[]> ownBits;  // bits the engine allocated, freed with the surface
  LONG locks = 0;
  bool deleted = false;
};

// The surface behind a handle or a SURFOBJ the engine created; nullptr for anything else.
Surface* lookupSurface(HSURF hsurf);
Surface* surfaceOf(const SURFOBJ* pso);
// The hooks EngAssociateSurface gave the surface (0 for surfaces the engine does not know).
FLONG surfaceHooks(const SURFOBJ* pso);
bool isBandingSurface(HSURF hsurf);

// A device the engine sends calls to: the driver's function table and its instance. The printer
// DC creates one per PDEV, from what DrvEnableDriver returned, and names the instance once
// DrvEnablePDEV answered it.
HDEV createDevice(const DRVENABLEDATA* table);
void setDeviceInstance(HDEV hdev, DHPDEV dhpdev);
void deleteDevice(HDEV hdev);
bool isDevice(HDEV hdev);
DHPDEV deviceInstance(HDEV hdev);
// The driver's function of a DDI index on that device; NULL when it has none.
PFN deviceFunction(HDEV hdev, ULONG index);

}  // namespace qv::engine
