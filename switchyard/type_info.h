// The type information of IFactory, shared by all Factory objects of the
// process. The rest of the module state (instance, lock count, class table)
// is the COM kit's (common/com).
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace switchyard {

// Loaded on first use from the registered type library SWITCHYARDLib 1.0 and
// kept until the module ends. When that library is not registered (a copy
// loaded directly), the one embedded in this DLL is used, so that IDispatch
// still answers.
HRESULT GetFactoryTypeInfo(ITypeInfo** out);
// Process detach: gives up the type information.
void ReleaseFactoryTypeInfo();

}  // namespace switchyard
