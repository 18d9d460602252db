// The export table of "HTMLayout.dll": every function of platform/htmlayout.h under its own name. The
// library's ELF symbols stay hidden, so the import stubs of the same names in a program never bind here.
#include "platform/htmlayout.h"
#include "platform/modules/modules.h"

// Registers each listed function with the module's export mechanism, one entry per line. The macro
// uses its argument twice, as text for the exported name and as the identifier of the function, so
// the two cannot drift apart. A function that programs should find by name needs its own line in
// this table.
#define PLX_HL_EXPORT(name) PLX_EXPORT(#name, name)

// The underscore belongs to the exported name; programs look it up in exactly this spelling.
PLX_HL_EXPORT(HTMLayout_UseElement);
PLX_HL_EXPORT(HTMLayout_UnuseElement);
PLX_HL_EXPORT(HTMLayoutLoadHtml);
PLX_HL_EXPORT(HTMLayoutGetRootElement);
PLX_HL_EXPORT(HTMLayoutGetElementUID);
PLX_HL_EXPORT(HTMLayoutGetElementByUID);
PLX_HL_EXPORT(HTMLayoutGetParentElement);
PLX_HL_EXPORT(HTMLayoutGetChildrenCount);
PLX_HL_EXPORT(HTMLayoutGetNthChild);
PLX_HL_EXPORT(HTMLayoutGetElementIndex);
PLX_HL_EXPORT(HTMLayoutGetPrevSibling);
PLX_HL_EXPORT(HTMLayoutGetNextSibling);
PLX_HL_EXPORT(HTMLayoutGetElementHwnd);
// Walks by tag and attribute, where HTMLayoutSelectElementsW below takes a CSS selector.
PLX_HL_EXPORT(HTMLayoutVisitElements);
PLX_HL_EXPORT(HTMLayoutGetAttributeCount);
PLX_HL_EXPORT(HTMLayoutGetNthAttribute);
PLX_HL_EXPORT(HTMLayoutGetAttributeByName);
PLX_HL_EXPORT(HTMLayoutSetAttributeByName);
PLX_HL_EXPORT(HTMLayoutGetElementType);
PLX_HL_EXPORT(HTMLayoutGetElementInnerText16);
PLX_HL_EXPORT(HTMLayoutSetElementInnerText16);
PLX_HL_EXPORT(HTMLayoutGetElementHtmlCB);
PLX_HL_EXPORT(HTMLayoutSetElementHtml);
PLX_HL_EXPORT(HTMLayoutCreateElement);
PLX_HL_EXPORT(HTMLayoutCloneElement);
PLX_HL_EXPORT(HTMLayoutInsertElement);
PLX_HL_EXPORT(HTMLayoutDetachElement);
PLX_HL_EXPORT(HTMLayoutDeleteElement);
PLX_HL_EXPORT(HTMLayoutGetElementState);
PLX_HL_EXPORT(HTMLayoutSetElementState);
PLX_HL_EXPORT(HTMLayoutProcND);
// The W is part of the name, and the table has no entry without it.
PLX_HL_EXPORT(HTMLayoutSelectElementsW);
PLX_HL_EXPORT(HTMLayoutSelectParentW);
PLX_HL_EXPORT(HTMLayoutAttachEventHandler);
PLX_HL_EXPORT(HTMLayoutDetachEventHandler);
PLX_HL_EXPORT(HTMLayoutWindowAttachEventHandler);
PLX_HL_EXPORT(HTMLayoutWindowDetachEventHandler);
PLX_HL_EXPORT(HTMLayoutSendEvent);
PLX_HL_EXPORT(HTMLayoutPostEvent);
PLX_HL_EXPORT(HTMLayoutCallBehaviorMethod);
PLX_HL_EXPORT(HTMLayoutSetTimer);
PLX_HL_EXPORT(HTMLayoutSetTimerEx);
PLX_HL_EXPORT(HTMLayoutIsElementEnabled);
PLX_HL_EXPORT(HTMLayoutSetCallback);
PLX_HL_EXPORT(HTMLayoutSetDataLoader);
PLX_HL_EXPORT(HTMLayoutDataReady);
PLX_HL_EXPORT(HTMLayoutRequestElementData);
// Implemented with the tree functions, although it is listed among the loading calls.
PLX_HL_EXPORT(HTMLayoutGetElementDocumentUrl);
PLX_HL_EXPORT(HTMLayoutControlGetType);
PLX_HL_EXPORT(HTMLayoutControlGetValue);
PLX_HL_EXPORT(HTMLayoutControlSetValue);
PLX_HL_EXPORT(HTMLayoutIsElementVisible);
PLX_HL_EXPORT(HTMLayoutGetFocusElement);
PLX_HL_EXPORT(HTMLayoutSetFocusElement);
PLX_HL_EXPORT(HTMLayoutShowPopup);
PLX_HL_EXPORT(HTMLayoutHidePopup);
PLX_HL_EXPORT(HTMLayoutClassNameW);
// This entry and the four after it share the style state: the first two work on one element, the
// next on a window, the fourth on the master sheet and the last on a window's options.
PLX_HL_EXPORT(HTMLayoutSetStyleAttribute);
PLX_HL_EXPORT(HTMLayoutGetStyleAttribute);
PLX_HL_EXPORT(HTMLayoutSetCSS);
PLX_HL_EXPORT(HTMLayoutAppendMasterCSS);
PLX_HL_EXPORT(HTMLayoutSetOption);
// The three update calls differ in reach: this one starts from an element, the next from a window,
// and the last also calls UpdateWindow.
PLX_HL_EXPORT(HTMLayoutUpdateElement);
PLX_HL_EXPORT(HTMLayoutCommitUpdates);
PLX_HL_EXPORT(HTMLayoutUpdateWindow);
