// Reads and writes Kestova's stored defaults the way Kestova does, for the end-to-end test:
//   kestova_e2e_defaults set-data KEY TEXT     (the text's UTF-8 bytes as a data value)
//   kestova_e2e_defaults set-bool KEY true|false
//   kestova_e2e_defaults get KEY               (prints the value; "<absent>" when there is none)
// The file is Kestova's own: $XDG_CONFIG_HOME/Kestova/Kestova.conf.
#include "platform/SettingsUserDefaults.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    SettingsUserDefaults defaults;
    QTextStream out(stdout);
    if (args.size() == 4 && args[1] == u"set-data") {
        defaults.setObject(args[3].toUtf8(), args[2]);
        defaults.sync();
        return 0;
    }
    if (args.size() == 4 && args[1] == u"set-bool") {
        defaults.setObject(args[3] == u"true", args[2]);
        defaults.sync();
        return 0;
    }
    if (args.size() == 3 && args[1] == u"get") {
        const QVariant value = defaults.objectForKey(args[2]);
        if (!value.isValid())
            out << "<absent>\n";
        else if (value.typeId() == QMetaType::Bool)
            out << (value.toBool() ? "true" : "false") << '\n';
        else
            out << value.toString() << '\n';
        return 0;
    }
    QTextStream(stderr) << "usage: kestova_e2e_defaults set-data KEY TEXT | set-bool KEY true|false | get KEY\n";
    return 2;
}
