#pragma once

#include "core/common/seam.h"
#include "ui/locations/linkidentity.h"
#include "ui/locations/locationsdialogs.h"

#include <functional>
#include <optional>

// Stands in for the Locations model's windows while it lives: the editor is the test's function
// (none: the editor is cancelled); a link's server identity is the test's answer when it gives
// one, and the other questions are the real dialogs.
class ScriptedLocationsUi : public LocationsDialogs {
public:
    using Editor = std::function<int(const Location&, const QString& currentName, Location* result, int editing)>;
    // Asked only where the real question would be; may pin an identity into the Location.
    using IdentityAnswer = std::function<bool(Location& location)>;

    explicit ScriptedLocationsUi(Editor editor = {}) : mEditor(std::move(editor)), mPrevious(Seam<LocationsUi>::get())
    {
        Seam<LocationsUi>::install(this);
    }
    ~ScriptedLocationsUi() override { Seam<LocationsUi>::install(mPrevious); }
    ScriptedLocationsUi(const ScriptedLocationsUi&) = delete;
    ScriptedLocationsUi& operator=(const ScriptedLocationsUi&) = delete;

    void setEditor(Editor editor) { mEditor = std::move(editor); }
    void setIdentityAnswer(IdentityAnswer answer) { mIdentityAnswer = std::move(answer); }
    // The files an import is given, in place of the file dialog.
    void setImportFiles(const QStringList& files) { mImportFiles = files; }
    void useRealEditor()
    {
        mEditor = [this](const Location& location, const QString& name, Location* result, int editing) {
            return LocationsDialogs::runEditor(location, name, result, editing);
        };
    }

    int runEditor(const Location& location, const QString& currentName, Location* result, int editing) override
    {
        return mEditor ? mEditor(location, currentName, result, editing) : 0;
    }

    bool confirmLinkIdentity(Location& location) override
    {
        if (!mIdentityAnswer)
            return LocationsDialogs::confirmLinkIdentity(location);
        return !needsLinkIdentity(location) || mIdentityAnswer(location);
    }

    QStringList chooseImportFiles(const QString& title, const QString& folder, const QString& filter) override
    {
        return mImportFiles ? *mImportFiles : LocationsDialogs::chooseImportFiles(title, folder, filter);
    }

private:
    Editor mEditor;
    std::optional<QStringList> mImportFiles;
    IdentityAnswer mIdentityAnswer;
    LocationsUi* mPrevious = nullptr;
};
