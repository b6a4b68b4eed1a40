#pragma once

#include <QUrl>
#include <functional>

// Opens a web address in the user's default browser. Tests replace the opener to record the address instead.
namespace WebBrowser {

using Opener = std::function<bool(const QUrl&)>;

bool openURL(const QUrl& url);
// An empty opener puts back the desktop's one.
void setOpener(Opener opener);

} // namespace WebBrowser
