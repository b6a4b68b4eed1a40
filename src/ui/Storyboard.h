#pragma once

#include <QString>
#include <QWidget>

// A segue of a scene: the controller that performs it and the new one it leads to.
struct StoryboardSegue {
    QString identifier;
    QWidget* source = nullptr;
    QWidget* destination = nullptr;
};

// The scenes of the interface by identifier: "settingsViewController", "aboutViewController",
// "AssignLetterViewController". The result may be of any class; callers check it. nullptr for an unknown scene.
class Storyboard {
public:
    static inline const QString mainName = QStringLiteral("Main");

    static Storyboard main() { return Storyboard(); }
    QWidget* instantiateController(const QString& identifier, QWidget* parent = nullptr) const;
    // The scene as the class the caller expects; a scene of any other class is deleted and nullptr returned.
    template <class Controller>
    Controller* instantiateController(const QString& identifier, QWidget* parent = nullptr) const {
        QWidget* made = instantiateController(identifier, parent);
        auto* controller = qobject_cast<Controller*>(made);
        if (!controller)
            delete made;
        return controller;
    }

    static inline const QString addCameraSegue = QStringLiteral("addCameraSegue");
    // Makes the segue's destination, lets the source prepare it, and presents it over the source's window.
    static QWidget* performSegue(const QString& identifier, QWidget* source);
};
