/*
 * Looks for the sound library in the program's folder, then in the build's module folder, and
 * hands out the table that its entry function returns. The search runs once, at the first
 * SoundModule call.
 */
#include "Pixaroon.Utils.SoundModule.h"

#include "Utils.Logger.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace {

// The loaded module's library, kept for the rest of the process: its objects may live until the end.
QLibrary* GSoundLibrary = nullptr;

const TSoundModule* LoadSoundModule()
{
    const QString name = QStringLiteral("libpxn_sound.so");
    QStringList folders;
    // The program's folder is known only once the application object exists.
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    folders << QStringLiteral(PIXAROON_MODULE_DIR);
    QStringList errors;
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + name;
        if (!QFileInfo::exists(path))
            continue;
        auto* lib = new QLibrary(path);
        // A library without the entry, or whose entry gives nullptr, falls through to the next
        // folder.
        if (auto entry = reinterpret_cast<TSoundModuleEntry>(lib->resolve(PXN_SOUND_MODULE_ENTRY)))
            if (const TSoundModule* m = entry()) {
                GSoundLibrary = lib;
                return m;
            }
        errors << lib->errorString();
        delete lib;
    }
    GTLog(QStringLiteral("Sound: the module %s could not be loaded (%s); no sound is recorded or played"),
          {name, errors.isEmpty() ? QStringLiteral("not found") : errors.join(QStringLiteral("; "))});
    return nullptr;
}

} // namespace

const TSoundModule* SoundModule()
{
    // Concurrent first callers wait for the one load; a nullptr is kept as well, so nothing is
    // retried.
    static const TSoundModule* const Module = LoadSoundModule();
    return Module;
}
