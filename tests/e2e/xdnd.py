"""A drag-and-drop source for tests: drops files or text onto a window the way a file manager
does, with the X drag-and-drop protocol (XDND, version 5), since Debian has no ready tool for it.

    drop(display, window, paths=[...])   text/uri-list with file:// URIs
    drop(display, window, text="...")    text/plain

The source is an unmapped window of our own that owns the XdndSelection. It sends XdndEnter and
XdndPosition to the target (the top-level window that carries XdndAware), waits for XdndStatus,
sends XdndDrop, hands the data over when the target asks for the selection, and waits for
XdndFinished. Needs python3-xlib.
"""

import select
import sys
import time
import urllib.parse

try:
    from Xlib import X, display as xdisplay, protocol
except ImportError:
    # A Python of its own (pyenv, a venv) does not see Debian's python3-xlib.
    sys.path.append("/usr/lib/python3/dist-packages")
    from Xlib import X, display as xdisplay, protocol


class DropRefused(Exception):
    pass


def file_uri(path):
    """file:///... with every byte outside the unreserved set escaped, as file managers send."""
    return "file://" + urllib.parse.quote(path.encode("utf-8"), safe="/")


def drop(display_name, target_id, paths=None, text=None, timeout=5.0):
    """Drops Paths (as a URI list) or Text onto window Target_id; returns once the target has
    finished the drop. Raises DropRefused when it does not take the drop."""
    if paths is not None:
        mime, data = "text/uri-list", "".join(file_uri(p) + "\r\n" for p in paths)
    else:
        mime, data = "text/plain", text
    payload = data.encode("utf-8")

    d = xdisplay.Display(display_name)
    try:
        atom = lambda name: d.intern_atom(name)  # noqa: E731
        root = d.screen().root
        target = d.create_resource_object("window", target_id)
        source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        aware = target.get_full_property(atom("XdndAware"), X.AnyPropertyType)
        if aware is None:
            raise DropRefused("the window does not take drops (no XdndAware)")
        version = min(5, aware.value[0])
        source.set_selection_owner(atom("XdndSelection"), X.CurrentTime)

        def send(name, values):
            event = protocol.event.ClientMessage(window=target, client_type=atom(name),
                                                 data=(32, (values + [0] * 5)[:5]))
            target.send_event(event, event_mask=0)
            d.flush()

        def wait_for(name):
            """Serves selection requests until the client message Name reaches the source."""
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                if not d.pending_events():
                    select.select([d.fileno()], [], [], 0.05)
                    continue
                event = d.next_event()
                if event.type == X.SelectionRequest:
                    answer(event)
                elif event.type == X.ClientMessage and event.client_type == atom(name):
                    return event.data[1]
            raise DropRefused(f"no {name} from the window within {timeout} s")

        def answer(request):
            prop = request.property or request.target
            if request.target == atom(mime):
                request.requestor.change_property(prop, request.target, 8, payload)
            else:
                prop = X.NONE
            notify = protocol.event.SelectionNotify(
                time=request.time, requestor=request.requestor, selection=request.selection,
                target=request.target, property=prop)
            request.requestor.send_event(notify)
            d.flush()

        geometry = target.get_geometry()
        where = root.translate_coords(target, geometry.width // 2, geometry.height // 2)
        send("XdndEnter", [source.id, version << 24, atom(mime)])
        send("XdndPosition", [source.id, 0, (where.x << 16) | where.y, X.CurrentTime,
                              atom("XdndActionCopy")])
        status = wait_for("XdndStatus")
        if not status[1] & 1:
            send("XdndLeave", [source.id])
            raise DropRefused("the window does not accept " + mime)
        send("XdndDrop", [source.id, 0, X.CurrentTime])
        wait_for("XdndFinished")
    finally:
        d.close()
