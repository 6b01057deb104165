#pragma once

#include "core/locations/location.h"
#include "core/locations/locationmodel.h"
#include "core/values/privatestring.h"
#include "support/scriptedlocationsui.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

// A Location model over its own temporary platform store.
class LocationModelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mDir.path());
    }

    void TearDown() override
    {
        mTester.reset();
        mModel.reset();
        PrivateString::useGeneratedKey();
    }

    // A store prepared before the model reads it.
    std::unique_ptr<QSettings> store() const { return LocationModel::openStore(); }

    LocationModel& makeModel()
    {
        // One model at a time: a second one is a fatal programming error.
        mTester.reset();
        mModel.reset();
        mModel = std::make_unique<LocationModel>();
        // Every model a test makes is checked against the item-model rules as it changes.
        mTester = std::make_unique<QAbstractItemModelTester>(mModel.get(),
                                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
        return *mModel;
    }

    static Location remote(const QString& name, const QString& address, uint16_t port = 8886,
                           const std::string& user = "user", const std::string& password = "pw")
    {
        Location location;
        location.mName = name;
        location.mAddress = address;
        location.mApiControlPort = port;
        location.mLogin = LoginCredentials(false, user, "", password.empty() ? QByteArray()
                                                                              : PrivateString::encryptString(password));
        return location;
    }

    QTemporaryDir mDir;
    // No editor unless a test gives one.
    ScriptedLocationsUi mUi;
    std::unique_ptr<LocationModel> mModel;
    std::unique_ptr<QAbstractItemModelTester> mTester;
};
