// Every place the X server showed a window at, as it happened: a connection of the test's own watches the
// root window's children (the window manager's frames) and the window itself, and works out from the
// events alone, never from a later query, where the window's content lay on the screen each time its frame
// was mapped or moved while shown. A window mapped at the wrong place and moved home a few milliseconds
// later is seen even when every look with xwininfo comes after the move.
#pragma once

#include <xcb/xcb.h>

#include <poll.h>

#include <QList>
#include <QPoint>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class WindowTrace {
public:
    WindowTrace() = default;
    WindowTrace(const WindowTrace&) = delete;
    WindowTrace& operator=(const WindowTrace&) = delete;
    ~WindowTrace()
    {
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    // Connects to display and watches its root window's children. False when the server is not there.
    bool start(const std::string& display)
    {
        m_connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return false;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_reader = std::thread([this] { read(); });
        return true;
    }

    // From now on follows window (its id as xdotool prints it), which the application keeps while it hides
    // and shows it again. Its current frame and place are read once here; every later change from events.
    void follow(unsigned long window)
    {
        const auto id = xcb_window_t(window);
        std::lock_guard lock(m_mutex);
        m_client = id;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, id, XCB_CW_EVENT_MASK, &mask);
        if (xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, id), nullptr)) {
            m_clientAt = {g->x + g->border_width, g->y + g->border_width};
            free(g);
        }
        if (xcb_query_tree_reply_t* t = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, id), nullptr)) {
            m_parent = t->parent;
            free(t);
        }
        if (xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, id), nullptr)) {
            m_clientMapped = a->map_state != XCB_MAP_STATE_UNMAPPED;
            free(a);
        }
        if (m_parent != m_root) {
            Frame& frame = m_frames[m_parent];
            if (xcb_get_geometry_reply_t* g =
                    xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_parent), nullptr)) {
                frame.at = {g->x + g->border_width, g->y + g->border_width};
                free(g);
            }
            frame.mapped = m_clientMapped;
        }
        xcb_flush(m_connection);
    }

    // The places the window's content was shown at since the last clear, in order, each once in a row.
    QList<QPoint> shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_shown.clear();
    }

private:
    struct Frame {
        QPoint at; // inside its border, on the root window
        bool mapped = false;
    };

    void read()
    {
        pollfd readable{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (!m_stop && !xcb_connection_has_error(m_connection)) {
            ::poll(&readable, 1, 50);
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                handle(event);
                free(event);
            }
        }
    }

    void handle(xcb_generic_event_t* event)
    {
        std::lock_guard lock(m_mutex);
        const bool synthetic = event->response_type & 0x80; // sent by a client, the window manager's own word
        switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (e->parent == m_root)
                m_frames[e->window] = Frame{{e->x + e->border_width, e->y + e->border_width}, false};
            break;
        }
        case XCB_DESTROY_NOTIFY:
            m_frames.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
            break;
        case XCB_CONFIGURE_NOTIFY: {
            auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (synthetic)
                break;
            const QPoint at(e->x + e->border_width, e->y + e->border_width);
            if (e->window == m_client && e->event == m_client) {
                m_clientAt = at;
                record();
            } else if (e->event == m_root && m_frames.count(e->window)) {
                m_frames[e->window].at = at;
                if (e->window == m_parent)
                    record();
            }
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            if (e->window == m_client) {
                m_parent = e->parent;
                m_clientAt = {e->x, e->y};
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (e->window == m_client && e->event == m_client) {
                m_clientMapped = true;
                record();
            } else if (e->event == m_root && m_frames.count(e->window)) {
                m_frames[e->window].mapped = true;
                if (e->window == m_parent)
                    record();
            }
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            if (e->window == m_client && e->event == m_client)
                m_clientMapped = false;
            else if (e->event == m_root && m_frames.count(e->window))
                m_frames[e->window].mapped = false;
            break;
        }
        default:
            break;
        }
    }

    // Called locked: notes where the content is, when it is on the screen.
    void record()
    {
        if (!m_client || !m_clientMapped)
            return;
        QPoint at = m_clientAt;
        if (m_parent != m_root) {
            const auto frame = m_frames.find(m_parent);
            if (frame == m_frames.end() || !frame->second.mapped)
                return;
            at += frame->second.at;
        }
        if (m_shown.isEmpty() || m_shown.last() != at)
            m_shown.append(at);
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_mutex; // guards what follows
    xcb_window_t m_client = 0;
    xcb_window_t m_parent = 0;
    QPoint m_clientAt; // inside its border, on its parent
    bool m_clientMapped = false;
    std::map<xcb_window_t, Frame> m_frames; // the root window's children
    QList<QPoint> m_shown;
};
