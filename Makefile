# The front door: `make run` sets up and starts the program, `make test` sets up and runs every test.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test

.PHONY: run test setup web native native-test clean format

run: setup web
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DQUELLARY_TEST_HOOKS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	./$(RELEASE_DIR)/quellary

test: setup web
	cd web && npm run --silent check
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLARY_TEST_HOOKS=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

setup:
	./scripts/setup.sh

web:
	cd web && npm run --silent build

clean:
	rm -rf build dist

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i
