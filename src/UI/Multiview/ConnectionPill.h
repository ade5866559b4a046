// The strip's connection switch for inputs that offer both SDI and HDMI: the connection in use as a small
// label that opens a menu of the two.
#pragma once

#include <QToolButton>

#include <memory>

class CaptureChannel;
class QAction;

class ConnectionPill : public QToolButton {
    Q_OBJECT
public:
    explicit ConnectionPill(std::shared_ptr<CaptureChannel> channel, QWidget* parent = nullptr);

    // Whether a device's input offers both connections (only then is the pill shown).
    static bool isOffered(const CaptureChannel& channel);
    QAction* sdiAction() const { return m_sdi; }
    QAction* hdmiAction() const { return m_hdmi; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    std::shared_ptr<CaptureChannel> m_channel;
    QAction* m_sdi;
    QAction* m_hdmi;
};
