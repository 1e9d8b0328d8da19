#!/usr/bin/env python3
"""relay.py HOST PORT DELAY_MS: an ssh ProxyCommand that adds latency. It connects to
HOST:PORT and forwards standard input to the connection and the connection to standard
output, each chunk released DELAY_MS after it arrived, in the order it arrived: a round
trip through it gains twice DELAY_MS, and its throughput is not capped (chunks in
flight overlap; none waits for the delay of the one before it).

Per direction one reader thread stamps each chunk with its arrival time and queues it;
one writer thread takes the chunks in order and writes each once its time has come. The
queue is the only state the two share (queue.Queue locks itself). An end of input is
passed on, delayed like a chunk, as a shutdown of the writing side; the relay ends when
both directions have ended."""
import os
import queue
import socket
import sys
import threading
import time


def direction(read, write, finish, delay):
    """Forwards chunks from read() to write(data) until read() gives b"", then calls finish()."""
    chunks = queue.Queue()

    def reader():
        while True:
            try:
                data = read()
            except OSError:
                data = b""
            chunks.put((time.monotonic() + delay, data))
            if not data:
                return

    def writer():
        while True:
            due, data = chunks.get()
            wait = due - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            if not data:
                break
            try:
                write(data)
            except OSError:
                break
        finish()

    threads = [threading.Thread(target=reader, daemon=True), threading.Thread(target=writer)]
    for t in threads:
        t.start()
    return threads[1]


def write_all(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: relay.py HOST PORT DELAY_MS")
    host, port, delay = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]) / 1000
    conn = socket.create_connection((host, port))
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def shut_write():
        try:
            conn.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def close_out():
        os.close(1)

    direction(lambda: os.read(0, 1 << 16), conn.sendall, shut_write, delay)
    down = direction(lambda: conn.recv(1 << 16), lambda data: write_all(1, data), close_out, delay)
    down.join()
    # The server has ended the connection: what the client still sends has nowhere to go.
    os._exit(0)


if __name__ == "__main__":
    main()
