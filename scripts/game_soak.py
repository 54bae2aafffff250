#!/usr/bin/env python3
"""Plays the game through `--script -` in tours for a number of minutes and prints its resident
memory once a minute. scripts/game-soak.sh builds the game and runs this; run by hand:

    SDL_VIDEODRIVER=offscreen scripts/game_soak.py --game build/release/app/memoria --minutes 20

A tour, from the main menu: two ladder levels (where the ladder has got to, the first again after
the last), a quick game (the decks and the four smaller boards in turn), a game for two players,
the settings (a switch turned and turned back), the trophies and the statistics. The cards are
played by a player with a perfect memory: each card turned is remembered, a known pair is taken
at once. Every step waits on the object it taps, so a slow frame delays it and fails nothing.

Each minute is one line: minute, resident KiB (VmRSS), tours ended, levels won. Then the first,
middle and last minute, the growth from the end of the first tour to the last minute and the
trend (KiB a minute) of the minutes after the first tour, and the figure at the end of each tour
(always on the main menu, so less spread by what the minute happened to show); "= name value"
lines repeat them for bench/game-memory.sh.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

DECKS = ["c_animales", "c_frutas", "c_musica", "c_cartoon", "c_logos", "c_mobile", "c_vehiculos", "c_ropa"]
LEVELS_PER_PAGE = 16
LADDER = 80


class GameError(Exception):
    pass


class Game:
    def __init__(self, exe, data, log, seed):
        env = dict(os.environ)
        env.setdefault("SDL_VIDEODRIVER", "offscreen")
        self.proc = subprocess.Popen(
            [exe, "--data-dir", data, "--seed", str(seed), "--scene", "Splash", "--script", "-"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True, bufsize=1, env=env)
        self.lock = threading.Lock()

    def step(self, line):
        """One step; its answer ("ok ...", or the error) and the JSON lines before it."""
        try:
            self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError) as e:
            raise GameError(f"the game stopped ({e})")
        objects = []
        while True:
            answer = self.proc.stdout.readline()
            if not answer:
                raise GameError("the game stopped")
            answer = answer.rstrip("\n")
            if answer.startswith("{"):
                objects.append(json.loads(answer))
            elif answer.startswith("ok") or answer.startswith("error"):
                return answer, objects

    def ok(self, line):
        answer, objects = self.step(line)
        if not answer.startswith("ok"):
            raise GameError(f"{line}: {answer}")
        return objects

    def wait(self, seconds):
        self.ok(f"wait {seconds:g}")

    def objects(self, under=""):
        answer, objects = self.step(f"inspect {under}".strip())
        if not answer.startswith("ok"):
            return []
        return [o for o in objects if o.get("active")]

    def find(self, name):
        """The object, active, or None."""
        objects = self.objects(name)
        return objects[0] if objects else None

    def await_object(self, name, seconds=15, interactable=True):
        waited = 0.0
        while waited < seconds:
            o = self.find(name)
            if o and (not interactable or o.get("interactable", True)):
                return o
            self.wait(0.1)
            waited += 0.1
        raise GameError(f"{name} did not appear in {seconds} s")

    def tap(self, name, seconds=15):
        self.await_object(name, seconds)
        self.ok(f"tap-object {name}")

    def rss_kib(self):
        try:
            with open(f"/proc/{self.proc.pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def close(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def cards(game):
    return {o["path"]: o.get("sprite") for o in game.objects() if o["path"].rsplit("/", 1)[-1].startswith("Carta_")}


def play_board(game, over="MainCanvas/GameOverUI"):
    """Turns cards until the game-over panel shows; a player who forgets nothing."""
    known, matched = {}, set()

    def turn(path):
        game.ok(f"tap-object {path}")
        game.wait(0.35)
        face = cards(game).get(path)
        return None if face is None or face.startswith("Back") else face  # still turning: unknown

    for _ in range(600):
        if game.find(over):
            return
        board = cards(game)
        left = [p for p in board if p not in matched]
        if len(left) < 2:
            game.wait(0.3)
            continue
        seen, pair = {}, None
        for p in left:
            face = known.get(p)
            if face is not None:
                if face in seen:
                    pair = (seen[face], p)
                    break
                seen[face] = p
        if pair:
            turn(pair[0])
            turn(pair[1])
            matched.update(pair)
            game.wait(0.3)
            continue
        unknown = [p for p in left if known.get(p) is None]
        if not unknown:
            known.clear()  # cards that moved (a board that swaps them): looked at afresh
            continue
        first = unknown[0]
        face = known[first] = turn(first)
        mate = None if face is None else next((p for p in left if p != first and known.get(p) == face), None)
        if mate is None:
            second = next((p for p in unknown if p != first), None)
            if second is None:
                game.wait(1.0)
                continue
            known[second] = turn(second)
            if face is not None and known[second] == face:
                matched.update((first, second))
            game.wait(1.0)  # the two turn back
        else:
            turn(mate)
            matched.update((first, mate))
            game.wait(0.3)
    raise GameError("the board did not end")


class Tour:
    def __init__(self, game):
        self.game = game
        self.ladder = 1  # the next level to play
        self.quick = 0
        self.levels_won = 0

    def home(self):
        g = self.game
        g.await_object("MainCanvas/btnNiveles", 20)
        g.wait(0.3)
        # The menu's own popups now and then (a rating, an invitation to play online): later.
        for _ in range(4):
            paths = {o["path"] for o in g.objects("MainCanvas")}
            close = [p for p in paths if p.count("/") == 3 and p.endswith(("/Panel/btnRateLater", "/Panel/btnCerrar"))]
            if not close:
                return
            g.tap(sorted(close)[0])
            g.wait(0.5)

    def recover(self, log):
        """After a step that failed: what the screen holds goes to the log, then back to the menu."""
        g = self.game
        for o in g.objects():
            if o.get("interactable") or o.get("text"):
                log.write(json.dumps(o) + "\n")
        log.flush()
        for _ in range(6):
            g.ok("back")
            g.wait(1.5)
            if g.find("MainCanvas/btnNiveles"):
                self.home()
                return
        raise GameError("could not get back to the menu")

    def first_start(self):
        """The first start's questions: language, then age."""
        g = self.game
        # Each panel slides in: tapped once it has come to rest.
        g.await_object("MainCanvas/PanelIdioma/Panel/Lista/Idioma_en", 20)
        g.wait(1.0)
        g.tap("MainCanvas/PanelIdioma/Panel/Lista/Idioma_en")
        g.wait(1.5)
        if g.find("MainCanvas/PanelIdioma/Panel/btnCerrar"):  # a choice that does not close the list
            g.tap("MainCanvas/PanelIdioma/Panel/btnCerrar")
            g.wait(1.0)
        g.await_object("MainCanvas/PanelEdad/Panel/AgeSlider")
        g.wait(1.0)
        x, y, w, h = g.await_object("MainCanvas/PanelEdad/Panel/AgeSlider")["rect"]
        g.ok(f"tap {x + w // 3} {y + h // 2}")
        g.wait(0.5)
        g.tap("MainCanvas/PanelEdad/Panel/OKButton")
        self.home()

    def ladder_levels(self, count=2):
        g = self.game
        g.tap("MainCanvas/btnNiveles")
        # The list opens on the page of the level last played: turned to the one wanted.
        page = (self.ladder - 1) // LEVELS_PER_PAGE + 1
        for _ in range(8):
            shown = g.await_object("MainCanvas/Paginas/txtPagina", interactable=False).get("text", "")
            at = int(shown.split("/")[0]) if shown.split("/")[0].strip().isdigit() else page
            if at == page:
                break
            g.tap("MainCanvas/Paginas/btnSiguiente" if at < page else "MainCanvas/Paginas/btnAnterior")
            g.wait(0.5)
        g.tap(f"MainCanvas/ContenedorBotones/Pagina{page}/Nivel{self.ladder}")
        for i in range(count):
            play_board(g)
            won = g.find("MainCanvas/GameOverUI/Panel/btnSiguiente") is not None
            if won:
                self.levels_won += 1
                self.ladder = self.ladder % LADDER + 1
            if i + 1 < count and won and self.ladder != 1:
                g.tap("MainCanvas/GameOverUI/Panel/btnSiguiente")
            elif i + 1 < count:
                g.tap("MainCanvas/GameOverUI/Panel/btnReintentar")
        g.tap("MainCanvas/GameOverUI/Panel/btnMenu")
        self.home()

    def quick_game(self):
        g = self.game
        deck = DECKS[self.quick % len(DECKS)]
        size = self.quick % 4 + 1
        self.quick += 1
        g.tap("MainCanvas/btnJuegoRapido")
        g.tap(f"MainCanvas/ListaDecks/Contenido/{deck}")
        g.tap(f"MainCanvas/Tamano{size}")
        play_board(g)
        g.tap("MainCanvas/GameOverUI/Panel/btnMenu")
        self.home()

    def two_players(self):
        g = self.game
        g.tap("MainCanvas/btnDosJugadores")
        g.tap(f"MainCanvas/ListaDecks/Contenido/{DECKS[(self.quick + 3) % len(DECKS)]}")
        g.tap("MainCanvas/Tamano1")
        g.wait(3.5)  # "player 1 begins", counted down
        play_board(g)
        g.tap("MainCanvas/GameOverUI/Panel/btnMenu")
        self.home()

    def settings(self):
        g = self.game
        g.tap("MainCanvas/btnAjustes")
        switch = "MainCanvas/MenuConfiguracion/Panel/CartasGrandes/Interruptor"
        g.tap(switch)
        g.wait(0.5)
        g.tap(switch)
        g.wait(0.5)
        g.tap("MainCanvas/MenuConfiguracion/Panel/btnCerrar")
        g.wait(0.5)
        self.home()

    def trophies(self):
        g = self.game
        g.tap("MainCanvas/btnLogros")
        g.wait(1.5)
        g.ok("wheel -3 270 500")
        g.wait(0.5)
        g.tap("MainCanvas/Logros/Panel/btnCerrar")
        g.wait(0.5)
        self.home()

    def statistics(self):
        g = self.game
        g.tap("MainCanvas/btnEstadisticas")
        for _ in range(3):
            g.tap("MainCanvas/Estadisticas/Panel/Modo/btnSiguiente")
            g.wait(0.4)
        g.tap("MainCanvas/Estadisticas/Panel/btnCerrar")
        g.wait(0.5)
        self.home()

    def parts(self):
        return [self.ladder_levels, self.quick_game, self.two_players, self.settings, self.trophies, self.statistics]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--game", required=True, help="the memoria binary")
    parser.add_argument("--minutes", type=float, default=20)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--log", help="the game's standard error (default: a temporary file, kept on failure)")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="memoria-game-soak-")
    log_path = args.log or os.path.join(work, "game.log")
    log = open(log_path, "w")
    game = Game(args.game, os.path.join(work, "data"), log, args.seed)
    tour = Tour(game)
    start = time.monotonic()
    end = start + args.minutes * 60
    rows = []  # (minute, rss, tours, levels)
    after_first = None  # resident KiB when the first tour ended
    ends = []  # resident KiB at the end of each tour
    state = {"tours": 0, "stop": False}

    def sample():
        minute = 1
        while not state["stop"] and minute <= int(args.minutes):
            delay = start + minute * 60 - time.monotonic()
            if delay > 0 and stop_event.wait(delay):
                break
            rss = game.rss_kib()
            if rss is None:
                break
            rows.append((minute, rss, state["tours"], tour.levels_won))
            print(f"{minute:<6} {rss:<10} {state['tours']:<6} {tour.levels_won:<6}", flush=True)
            minute += 1

    stop_event = threading.Event()
    print(f"game soak: {args.minutes:g} min of tours, pid {game.proc.pid}, game log {log_path}")
    print(f"{'minute':<6} {'rss_kib':<10} {'tours':<6} {'levels':<6}", flush=True)
    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    failed = None
    misses = 0  # parts that failed in a row
    try:
        tour.first_start()
        while time.monotonic() < end:
            for part in tour.parts():
                if time.monotonic() >= end:
                    break
                try:
                    part()
                    misses = 0
                except (GameError, ValueError, IndexError, KeyError) as e:
                    misses += 1
                    print(f"  ({part.__name__} failed at {time.monotonic() - start:.0f} s: {e})", flush=True)
                    if misses >= 3 or game.proc.poll() is not None:
                        raise
                    log.write(f"game soak: {part.__name__} failed: {e}\n")
                    tour.recover(log)
            else:
                state["tours"] += 1
                # Each tour ends on the main menu: the same screen each time, the steadiest figure.
                ends.append(game.rss_kib())
                print(f"  (tour {state['tours']} ended after {time.monotonic() - start:.0f} s: {ends[-1]} KiB)", flush=True)
            if after_first is None and ends:
                after_first = ends[0]
    except GameError as e:
        failed = str(e)
    # The sampler takes the last minute's figure before the game is closed.
    while failed is None and sampler.is_alive() and time.monotonic() < end + 5:
        time.sleep(0.2)
    state["stop"] = True
    stop_event.set()
    sampler.join(timeout=5)
    game.close()
    log.close()

    if failed:
        print(f"game soak: stopped after {time.monotonic() - start:.0f} s: {failed}; the game's log: {log_path}", file=sys.stderr)
    if rows:
        first, middle, last = rows[0], rows[(len(rows) - 1) // 2], rows[-1]
        for label, r in (("first ", first), ("middle", middle), ("last  ", last)):
            print(f"game soak: {label} minute {r[0]}: {r[1]} KiB ({r[2]} tours, {r[3]} levels)")
        print(f"game soak: growth first to last minute: {last[1] - first[1]:+d} KiB")
        if after_first is not None:
            growth = last[1] - after_first
            print(f"game soak: growth from the end of the first tour to the last minute: {growth:+d} KiB")
            print(f"= rss_growth_after_first_tour_kib {growth}")
        # The trend of the minutes after the first: a least-squares line through them.
        later = [r for r in rows if r[2] >= 1] or rows
        if len(later) >= 2:
            n = len(later)
            mx = sum(r[0] for r in later) / n
            my = sum(r[1] for r in later) / n
            sxx = sum((r[0] - mx) ** 2 for r in later)
            slope = sum((r[0] - mx) * (r[1] - my) for r in later) / sxx if sxx else 0.0
            print(f"game soak: trend over minutes {later[0][0]}-{later[-1][0]}: {slope:+.1f} KiB a minute")
            print(f"= rss_trend_kib_per_minute {slope:.1f}")
        if len(ends) >= 2:
            print(f"game soak: at the end of the tours: first {ends[0]}, lowest {min(ends)}, highest {max(ends)}, "
                  f"last {ends[-1]} KiB ({len(ends)} tours); highest after the first minus the first: {max(ends[1:]) - ends[0]:+d} KiB")
            print(f"= rss_tour_end_growth_kib {max(ends[1:]) - ends[0]}")
        print(f"= rss_first_kib {first[1]}\n= rss_middle_kib {middle[1]}\n= rss_last_kib {last[1]}\n= minutes {last[0]}")
    if not failed and not args.log:
        import shutil
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
