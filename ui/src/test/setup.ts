import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// Testing Library unmounts what a test rendered only by itself when the runner's globals are on;
// they are off here.
afterEach(cleanup);

// A `findBy…` or `waitFor` ends as soon as what it waits for is there; its bound only decides when
// to give up. The default second is too short for a busy machine (ctest runs these beside the C++
// and browser tests), where a first render alone can take longer without anything being wrong.
configure({ asyncUtilTimeout: 30_000 });
