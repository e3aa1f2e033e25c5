#pragma once
// The framework's own window structures of the print preview: the preview window with its
// menu and toolbar, and the dialogs that ask for a page number, the pages to print and
// the grid of pages.

namespace qv::framework {

inline constexpr const char* kPreviewModule = "qvframework$PREVIEW";
inline constexpr const char* kPreviewWindow = "PrintPreview";
inline constexpr const char* kPageNumberWindow = "PreviewPageNumber";
inline constexpr const char* kPagesToPrintWindow = "PreviewPagesToPrint";
inline constexpr const char* kGridWindow = "PreviewGrid";

// Registers the module (once per process; later calls do nothing).
void registerPreviewResources();

}  // namespace qv::framework
