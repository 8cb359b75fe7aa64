# Two build trees share one source tree: the native one (renderer, tests,
# benchmarks) and the 32-bit Windows one (the DLL, run under Wine). The
# sanitizer and fuzzing trees are native builds with clang.
JOBS      ?= $(shell nproc)
NATIVE    := build/native
WIN32     := build/win32
WIN64     := build/win64
ASAN      := build/asan
TSAN      := build/tsan
FUZZ      := build/fuzz
DEMO      := build/demo
WEB       := build/web
FUZZ_TIME ?= 30
CLANG     := CC=clang CXX=clang++
# Only the portable code is built with the sanitizers.
PORTABLE  := -DSONIVEX_SKIP_AREAS="plugin;resources"

.PHONY: all build native win32 win64 web demo test test-native test-asan test-tsan test-fuzz test-win32 test-win64 bench compare-speed sound-digests plots clean
.PHONY: install-lv2 package

all: build
build: native win64 win32 web

native:
	cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(NATIVE) -j $(JOBS)

# After win64: the installer takes that tree's DAW plug-ins too.
win32: native win64
	cmake -S . -B $(WIN32) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-i686-w64-mingw32.cmake \
	  -DSONIVEX_NATIVE_BIN=$(CURDIR)/$(NATIVE)/bin -DSONIVEX_WIN64_BIN=$(CURDIR)/$(WIN64)/bin
	cmake --build $(WIN32) -j $(JOBS)

# The browser page: static files in $(WEB), the engine and the panel built
# to WebAssembly by Emscripten (a tree of its own, only the portable
# layers), the demo clip made by the native tree. Debian's emcc finds its
# JavaScript tools through NODE_PATH.
WEB_AREAS := -DSONIVEX_SKIP_AREAS="resources;plugin;tools;installer;desktop;lv2;shell;clap;vst3"
web: native
	NODE_PATH=/usr/share/nodejs cmake -S . -B build/web-build -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
	  -DEMSCRIPTEN_SYSTEM_PROCESSOR=wasm32 -DBUILD_TESTING=OFF $(WEB_AREAS) -DSONIVEX_WEB_OUT=$(CURDIR)/$(WEB)
	NODE_PATH=/usr/share/nodejs cmake --build build/web-build -j $(JOBS)
	$(NATIVE)/bin/sonivex-democlip $(WEB)/groove.wav

# The DAW plug-ins for 64-bit Windows (the Winamp DLL is 32-bit only).
win64: native
	cmake -S . -B $(WIN64) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-x86_64-w64-mingw32.cmake \
	  -DSONIVEX_NATIVE_BIN=$(CURDIR)/$(NATIVE)/bin -DSONIVEX_SKIP_AREAS="plugin;installer;win32"
	cmake --build $(WIN64) -j $(JOBS)

# The main job: synthesise a short groove and play it through the default preset.
demo: build
	@mkdir -p $(DEMO)
	$(NATIVE)/bin/sonivex-democlip $(DEMO)/groove.wav
	$(NATIVE)/bin/sonivex-render $(DEMO)/groove.wav $(DEMO)/groove-sonivex.wav
	@echo
	@echo "Demo clip:           $(DEMO)/groove.wav"
	@echo "Through Sonivex:     $(DEMO)/groove-sonivex.wav  (preset classical)"
	@echo "Windows plug-in:     $(WIN32)/bin/dsp_soni.dll"
	@echo "Windows installer:   $(WIN32)/bin/sonivex-setup.exe"
	@echo "In your browser:     python3 -m http.server -d $(WEB) 8000 --bind 127.0.0.1, then http://127.0.0.1:8000/"

test: test-native test-asan test-tsan test-fuzz test-win32 test-win64
	@echo "All test suites passed."

test-native: native web
	ctest --test-dir $(NATIVE) -j $(JOBS) --output-on-failure

test-asan:
	$(CLANG) cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(PORTABLE) \
	  -DSONIVEX_SANITIZE=address,undefined
	cmake --build $(ASAN) -j $(JOBS)
	ctest --test-dir $(ASAN) -j $(JOBS) --output-on-failure

test-tsan:
	$(CLANG) cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(PORTABLE) \
	  -DSONIVEX_SANITIZE=thread
	cmake --build $(TSAN) -j $(JOBS)
	TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp $${TSAN_OPTIONS:-}" \
	  ctest --test-dir $(TSAN) -j $(JOBS) --output-on-failure

# Each fuzz target runs for a bounded time from its committed seed corpus
# (tests/fuzz/<name>_corpus, read only); what it finds goes into a fresh
# corpus of this run. The libraries are instrumented too (SONIVEX_FUZZ), so
# the coverage ("cov:") counts the code under test, not just the harness.
test-fuzz:
	$(CLANG) cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(PORTABLE) \
	  -DSONIVEX_FUZZ=ON -DSONIVEX_SANITIZE=address,undefined
	cmake --build $(FUZZ) -j $(JOBS)
	@set -e; for f in $(FUZZ)/bin/*-fuzz; do \
	  name=$$(basename $$f); corpus=$(FUZZ)/corpus/$$name; log=$(FUZZ)/$$name.log; \
	  seeds=tests/fuzz/$$(echo $$name | sed -e 's/^sonivex-//' -e 's/-fuzz$$//' -e 's/-/_/g')_corpus; \
	  if [ ! -d $$seeds ]; then echo "$$name has no seed corpus $$seeds"; exit 1; fi; \
	  rm -rf $$corpus; mkdir -p $$corpus; echo "fuzzing $$name for $(FUZZ_TIME) s from $$seeds"; \
	  if ! $$f -max_total_time=$(FUZZ_TIME) -print_final_stats=1 -artifact_prefix=$(FUZZ)/ $$corpus $$seeds > $$log 2>&1; then \
	    tail -n 60 $$log; echo "$$name found a failure (input saved in $(FUZZ))"; exit 1; fi; \
	  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' $$log | sed -e 's/ ft:.*//'; \
	  grep -E 'stat::number_of_executed_units' $$log | head -n 1; \
	done

# Wine needs a display: the tests get a private Xvfb server.
test-win32: win32
	xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir $(WIN32) --output-on-failure

test-win64: win64
	xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir $(WIN64) --output-on-failure

bench: native
	$(NATIVE)/bin/sonivex-bench

# The renderer against sox and Calf's plug-ins (those that are installed).
compare-speed: native
	tools/compare-speed.sh $(NATIVE)/bin

# After a deliberate change of the sound: writes tests/sound/digests.txt anew.
# Commit it with the reason for the change.
sound-digests: native
	$(NATIVE)/bin/sonivex-sound-tests --regenerate --gtest_filter='SoundDigests.EveryPreset*'

# The pictures in the README: the engine measured with sines.
plots: native
	$(NATIVE)/bin/sonivex-plot --out tools/plot

# The LV2 bundle for the current user: hosts and PipeWire look in ~/.lv2.
install-lv2: native
	mkdir -p $(HOME)/.lv2
	rm -rf $(HOME)/.lv2/sonivex.lv2
	cp -r $(NATIVE)/lv2/sonivex.lv2 $(HOME)/.lv2/

# The Linux side as a Debian package: $(NATIVE)/sonivex_1.1-1_amd64.deb
package: native
	cd $(NATIVE) && cpack -G DEB

clean:
	rm -rf build
