#pragma once

#include <QList>
#include <QRect>
#include <QString>

struct xcb_connection_t;

// A test's own view of the X server: finds another process's windows and closes them the
// way a window manager's close button does.
class X11TestClient
{
public:
    X11TestClient();
    ~X11TestClient();
    X11TestClient(const X11TestClient &) = delete;
    X11TestClient &operator=(const X11TestClient &) = delete;

    bool isConnected() const { return connection != nullptr; }

    // Mapped top-level windows whose _NET_WM_PID is processId.
    QList<quint32> mappedWindowsOfProcess(qint64 processId);
    QRect geometry(quint32 window);
    QString title(quint32 window);
    // Sends WM_DELETE_WINDOW.
    void requestClose(quint32 window);

private:
    quint32 atom(const char *name);

    xcb_connection_t *connection = nullptr;
    quint32 root = 0;
};
