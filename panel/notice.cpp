/*
 * Asks for a one-time confirmation in a modal box, skipped once the settings carry the accepted
 * flag; OK sets that flag and saves the settings.
 */
#include "panel/notice.h"

#include <QMessageBox>

#include "panel/profile_settings.h"
#include "panel/ui_text.h"

namespace kv::panel {
namespace {

constexpr std::size_t kNoticeTextSize = 1024;

}  // namespace

bool ConfirmNotice(PanelState &state) {
  PanelSettings &s = state.settings;
  if (s.Accepted != 0) return true;
  const std::string text =
      FormatText(kNoticeTextSize, UiText(s.Lang, kTextNotice), state.link.moduleName());
  QMessageBox notice(QMessageBox::Warning, QString::fromUtf8(UiText(s.Lang, kTextNoticeTitle)),
                     QString::fromStdString(text), QMessageBox::Ok | QMessageBox::Cancel);
  // Escape or closing the box counts as Cancel, so the flag stays unset.
  notice.setEscapeButton(QMessageBox::Cancel);
  if (notice.exec() != QMessageBox::Ok) return false;
  s.Accepted = 1;
  SaveSettings(state.profilePath, s, &state.saved);
  return true;
}

}  // namespace kv::panel
