/** What the signed-in frame shows of the user; the plan comes from the balance, the token never comes here. */
export interface LayoutUser {
  name: string | null;
  image: string | null;
  email: string;
}
