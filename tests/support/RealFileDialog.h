#pragma once
// Drives the platform's own file dialog in a test: once the dialog has listed its folder (a file
// matching its filter is shown), every shown entry is asked for its icon and type as the view
// asks, the probe looks at the dialog, and the dialog is cancelled.
#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>

#include <functional>
#include <memory>

class RealFileDialogCloser {
public:
    explicit RealFileDialogCloser(std::function<void(QFileDialog&, QFileSystemModel&, const QModelIndex&)> probe)
        : probe_(std::move(probe)) {
        timer_->setInterval(10);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { Tick(); });
        timer_->start();
        clock_.start();
    }
    bool Closed() const { return closed_; }

private:
    void Tick() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
        if (!model) return;
        const QModelIndex root = model->index(dialog->directory().absolutePath());
        if (model->rowCount(root) == 0) {
            // Only to end a hang: the dialog is cancelled unlooked-at and the test fails.
            if (clock_.elapsed() > 30000) dialog->reject();
            return;
        }
        for (int row = 0; row < model->rowCount(root); ++row)
            for (int column = 0; column < model->columnCount(root); ++column)
                model->data(model->index(row, column, root), column == 0 ? Qt::DecorationRole : Qt::DisplayRole);
        QCoreApplication::processEvents();
        probe_(*dialog, *model, root);
        timer_->stop();
        closed_ = true;
        dialog->reject();
    }

    std::function<void(QFileDialog&, QFileSystemModel&, const QModelIndex&)> probe_;
    std::unique_ptr<QTimer> timer_ = std::make_unique<QTimer>();
    QElapsedTimer clock_;
    bool closed_ = false;
};
