/*
 * Turns an icon name from the program into an icon of the current desktop style. The name is first
 * reduced to a bare lower-case key, which is then looked up in a fixed table of names and style
 * pixmaps. The style is asked at each call, so no icon is kept here, and a name that finds no row
 * ends as a null icon.
 */
#include "toolkit/qt/icon_names.h"

#include <QApplication>
#include <QStyle>

namespace qv::tk::qt {
namespace {

struct StandardIcon {
  const char* name;
  QStyle::StandardPixmap pixmap;
};

// Names must be lower case, without "~" or ".ico", because the lookup compares them exactly with
// the reduced key. Synonyms have a row each, and the first match wins.
constexpr StandardIcon kStandard[] = {
    {"insert", QStyle::SP_FileIcon},
    {"add", QStyle::SP_FileIcon},
    {"new", QStyle::SP_FileIcon},
    {"change", QStyle::SP_FileDialogDetailedView},
    {"edit", QStyle::SP_FileDialogDetailedView},
    {"delete", QStyle::SP_TrashIcon},
    {"remove", QStyle::SP_TrashIcon},
    {"print", QStyle::SP_DialogSaveButton},
    {"query", QStyle::SP_FileDialogContentsView},
    {"find", QStyle::SP_FileDialogContentsView},
    {"search", QStyle::SP_FileDialogContentsView},
    {"select", QStyle::SP_DialogOkButton},
    {"ok", QStyle::SP_DialogOkButton},
    {"cancel", QStyle::SP_DialogCancelButton},
    {"close", QStyle::SP_DialogCloseButton},
    {"exit", QStyle::SP_DialogCloseButton},
    {"help", QStyle::SP_DialogHelpButton},
    {"open", QStyle::SP_DialogOpenButton},
    {"save", QStyle::SP_DialogSaveButton},
    {"first", QStyle::SP_MediaSkipBackward},
    {"top", QStyle::SP_MediaSkipBackward},
    {"last", QStyle::SP_MediaSkipForward},
    {"bottom", QStyle::SP_MediaSkipForward},
    {"previous", QStyle::SP_ArrowBack},
    {"back", QStyle::SP_ArrowBack},
    {"next", QStyle::SP_ArrowForward},
    {"forward", QStyle::SP_ArrowForward},
    {"up", QStyle::SP_ArrowUp},
    {"down", QStyle::SP_ArrowDown},
    {"refresh", QStyle::SP_BrowserReload},
    {"reload", QStyle::SP_BrowserReload},
    {"stop", QStyle::SP_BrowserStop},
    {"zoom", QStyle::SP_FileDialogInfoView},
    {"view", QStyle::SP_FileDialogInfoView},
    {"tools", QStyle::SP_FileDialogListView},
    {"information", QStyle::SP_MessageBoxInformation},
    {"warning", QStyle::SP_MessageBoxWarning},
    {"error", QStyle::SP_MessageBoxCritical},
    {"question", QStyle::SP_MessageBoxQuestion},
};

}  // namespace

QIcon iconNamed(const std::string& name) {
  // Trimming comes first so that the prefix and suffix tests see the real ends: " ~Print.ICO "
  // becomes "~print.ico", then "print.ico", then "print".
  QString key = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).trimmed().toLower();
  if (key.startsWith('~')) key.remove(0, 1);
  if (key.endsWith(".ico")) key.chop(4);
  // A name such as "~.ico" is empty by now.
  if (key.isEmpty() || !QApplication::style()) return QIcon();
  for (const StandardIcon& s : kStandard)
    if (key == QLatin1String(s.name)) return QApplication::style()->standardIcon(s.pixmap);
  return QIcon();
}

}  // namespace qv::tk::qt
