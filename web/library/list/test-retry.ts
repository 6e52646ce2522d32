// Stand-in for the capture side's withRetry in these tests until it lands; same contract.
export async function withRetry<T>(operation: () => Promise<T>, retries = 3, baseMs = 2000): Promise<T> {
  for (let attempt = 0; ; attempt += 1) {
    try {
      return await operation();
    } catch (error) {
      const status = (error as { status?: number }).status;
      if (status !== undefined && status >= 400 && status < 500 && status !== 429) throw error;
      if (attempt >= retries) throw error;
      await new Promise((resolve) => setTimeout(resolve, baseMs * 2 ** attempt));
    }
  }
}
