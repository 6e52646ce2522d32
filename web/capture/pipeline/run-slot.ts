// A view runs one pipeline run at a time, but a run can outlive its place in the view: the recorders' stop
// ends the view's processing at once while the run only notices at its next request, and a new recording can
// start meanwhile. Each run gets a ticket from its view's slot; a run whose ticket is no longer current leaves
// the view's state (stage, dialogs, flags, held controller) to the run that replaced it.

export interface RunTicket {
  /** This run is still the view's latest and has not been stopped. */
  readonly current: boolean;
  /** The view's stop was pressed while this run was its latest. */
  readonly stopped: boolean;
}

export interface RunSlot {
  /** A ticket for a new run, which supersedes the ticket before it. */
  begin(): RunTicket;
  /** The view's stop: the latest run is marked stopped and no longer current. */
  stop(): void;
}

export function createRunSlot(): RunSlot {
  let latest = 0;
  let stoppedRun = 0;
  return {
    begin() {
      latest += 1;
      const id = latest;
      return {
        get current() {
          return id === latest && stoppedRun !== id;
        },
        get stopped() {
          return stoppedRun === id;
        },
      };
    },
    stop() {
      stoppedRun = latest;
    },
  };
}

/** A ticket that is always current: for a caller with one run and no stop of its own. */
export const SOLE_RUN: RunTicket = { current: true, stopped: false };
