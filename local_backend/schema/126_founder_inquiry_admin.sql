-- A founder signs in as role "investor" with the founder mark. His sign-in reads his own record
-- once signed in (norvo_sign_in_record_v1), mark included, so it leaves his schools' accounts
-- departments alone; no public read of the mark is needed, and an earlier start's row went with
-- the rules table, which 030 empties and refills at every start.
SELECT 1;
