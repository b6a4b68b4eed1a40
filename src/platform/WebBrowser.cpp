/*
 * Sends each address through one replaceable function kept for the whole process, and through
 * QDesktopServices while that function is empty.
 */
#include "platform/WebBrowser.h"

#include <QDesktopServices>

namespace {
WebBrowser::Opener& opener() {
    static WebBrowser::Opener o;
    return o;
}
} // namespace

namespace WebBrowser {

bool openURL(const QUrl& url) {
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

void setOpener(Opener o) {
    opener() = std::move(o);
}

} // namespace WebBrowser
