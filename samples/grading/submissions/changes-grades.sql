-- Not a query: grading must not let it change the project
UPDATE Enrollment SET Grade = 20;
