# The front door: `make run` sets up and starts the program, `make test` sets up and runs every test.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test

.PHONY: run test setup web native native-test clean format bench fuzz

run: setup web
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DQUELLARY_TEST_HOOKS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	@# The local service (tools/local-service) runs beside the program, on the origin the web build defaults to.
	./scripts/run-with-service.sh ./$(RELEASE_DIR)/quellary

test: setup web
	cd web && npm run --silent check
	cd web && npm run --silent test
	cd tools/local-service && npm run --silent check && npm run --silent test
	cd web && npm run --silent test:browser
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLARY_TEST_HOOKS=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory fuzz

setup:
	./scripts/setup.sh

web:
	cd web && npm run --silent build

bench: setup web
	cd web && npm run --silent bench:size
	cd web && npm run --silent bench:list
	cd web && npm run --silent bench:editor
	cd web && npm run --silent bench:markdown
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DQUELLARY_TEST_HOOKS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target capture_cpu_bench mic_start_bench stop_bench read_file_bench
	./bench/run_bench.sh $(RELEASE_DIR)
	@# Start-up to first paint needs WebDriver, which only a build with the test hooks accepts.
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLARY_TEST_HOOKS=ON
	cmake --build $(TEST_DIR) -j $(JOBS) --target quellary minimal_webview
	QUELLARY_MINIMAL_WEBVIEW=$(CURDIR)/$(TEST_DIR)/bench/minimal_webview QUELLARY_E2E_FILES=$(CURDIR)/bench/start-up \
	  tests/e2e/run_e2e.sh $(TEST_DIR)/quellary build/bench-artifacts dist
	@# The byte paths between host and page, beside cat, cp and curl.
	QUELLARY_E2E_FILES=$(CURDIR)/bench/bytes tests/e2e/run_e2e.sh $(TEST_DIR)/quellary build/bench-artifacts dist
	@# The upload from the page in the real program: the page's side is built on its own and put into the page.
	cd web && npm run --silent bench:upload-page
	QUELLARY_E2E_FILES=$(CURDIR)/bench/upload tests/e2e/run_e2e.sh $(TEST_DIR)/quellary build/bench-artifacts dist
	@# From the stop of a system recording to its transcript listed, against its parts alone.
	QUELLARY_E2E_FILES=$(CURDIR)/bench/capture tests/e2e/run_e2e.sh $(TEST_DIR)/quellary build/bench-artifacts dist
	@# A long transcript's keystroke and opening, and a click in a long list, beside plain elements of the same page.
	QUELLARY_E2E_FILES=$(CURDIR)/bench/editor tests/e2e/run_e2e.sh $(TEST_DIR)/quellary build/bench-artifacts dist

# Every parser of outside input under libFuzzer and the sanitizers, each for a few seconds on its seeds.
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 5
fuzz: setup
	cmake -S tests/fuzz -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	tests/fuzz/run_fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf build dist

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i
