#pragma once

#include "apiclient/API.h"
#include "apiclient/RemotePath.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TestTransferStartDialog;
}
class Location;

// Asks for a test transfer's parameters: the size of the generated file, whether the sender
// reads it and the receiver writes it, and the direction, which the user may swap. The last
// accepted size and switches come back in the next dialog of the same run.
class TestTransferStartDialog : public QDialog {
    Q_OBJECT
public:
    struct Params {
        zx::velmorant::SharedApi sourceApi;
        zx::velmorant::SharedApi destinationApi;
        Location* source = nullptr;
        Location* destination = nullptr;
        zx::velmorant::RemotePath sourcePath;
        zx::velmorant::RemotePath destinationPath;
        int sizeIndex = 0;
        uint32_t size = 0; // MB
        int flags = 0;     // bit 0 reads on, bit 1 writes on
    };

    TestTransferStartDialog(zx::velmorant::SharedApi sourceApi, zx::velmorant::SharedApi destinationApi,
                            Location* source, Location* destination, const zx::velmorant::RemotePath& sourcePath,
                            const zx::velmorant::RemotePath& destinationPath, QWidget* parent);
    ~TestTransferStartDialog() override;

    Params params() const;
    bool swapped() const { return mSwapped; }

    std::unique_ptr<Ui::TestTransferStartDialog> ui;

    // The last accepted choices, for this run only.
    static int sLastSizeIndex;
    static bool sDisableRead;
    static bool sDisableWrite;

private:
    void fillSizes();
    void showDirection();
    void swap();
    void remember();

    zx::velmorant::SharedApi mSourceApi;
    zx::velmorant::SharedApi mDestinationApi;
    Location* mSource;
    Location* mDestination;
    zx::velmorant::RemotePath mSourcePath;
    zx::velmorant::RemotePath mDestinationPath;
    bool mSwapped = false;
};
