// The program's persisted values: an INI file under the user's configuration
// directory ($XDG_CONFIG_HOME, else ~/.config), in
// "Ostrel Gif Maker/Ostrel Gif Maker.ini".
#include <QSettings>
#include <QString>

#include "platform/settings.h"

namespace ostrel::platform {
namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Organisation and application name: both the program's name.
const char kStoreName[] = "Ostrel Gif Maker";

}  // namespace

std::string ReadSetting(std::string_view name) {
  QSettings store(QSettings::IniFormat, QSettings::UserScope, kStoreName, kStoreName);
  return store.value(FromUtf8(name)).toString().toStdString();
}

bool WriteSetting(std::string_view name, std::string_view value) {
  QSettings store(QSettings::IniFormat, QSettings::UserScope, kStoreName, kStoreName);
  store.setValue(FromUtf8(name), FromUtf8(value));
  store.sync();
  return store.status() == QSettings::NoError;
}

}  // namespace ostrel::platform
