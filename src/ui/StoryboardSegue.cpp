/*
 * Opens the Add Camera view over the widget that asked for it: the destination is made hidden, a
 * settings controller gets to prepare it, and only then is it presented.
 */
#include "ui/Storyboard.h"

#include "model/TextRules.h"
#include "ui/AddCameraViewController.h"
#include "ui/SettingsSheet.h"
#include "ui/SettingsViewController.h"

QWidget* Storyboard::performSegue(const QString& identifier, QWidget* source) {
    if (!source || !TextRules::equal(identifier, addCameraSegue))
        return nullptr;
    // A new view for every opening, gone once it closes.
    auto* destination = new AddCameraViewController(source);
    destination->setAttribute(Qt::WA_DeleteOnClose);
    destination->hide();
    const StoryboardSegue segue{identifier, source, destination};
    // Any other source skips the preparation and still gets the sheet.
    if (auto* settings = qobject_cast<SettingsViewController*>(source))
        settings->prepareForSegue(segue, source);
    SettingsSheet::present(destination, source);
    return destination;
}
